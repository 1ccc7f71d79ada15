#include "file_manager_screen_state.h"

#include "api_service.h"
#include "console.h"
#include "download_target.h"
#include "file_dialog_service.h"
#include "free_name.h"
#include "prompt_request.h"
#include "row_search.h"
#include "visible_name.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString loadFailed = QStringLiteral("Dosyalar yüklenirken hata oluştu.");

// The answer of a screen that is gone: nothing may be replaced.
QCoro::Task<std::optional<ReplaceRule>> keepNothing()
{
    co_return std::nullopt;
}
} // namespace

FileManagerScreenState::FileManagerScreenState(QObject *parent)
    : QObject(parent)
    , _entries(this)
    , _transfers(this)
    , _preview(&_entries, this)
{
    OpenedCopies::Screen screen;
    screen.ask = [this](PromptRequest *request) { return _ask(request); };
    screen.message = [this](const QString &text) { _showSnackBar(text); };
    screen.uploaded = [this](TransferOutcome outcome) {
        // The single upload's messages, and its reload.
        if (outcome == TransferOutcome::Cancelled)
            _showSnackBar(QStringLiteral("Yükleme iptal edildi."));
        else
            _reportChange(outcome == TransferOutcome::Done, QStringLiteral("Dosya başarıyla yüklendi."),
                QStringLiteral("Dosya yüklenemedi."));
    };
    _openedCopies = std::make_unique<OpenedCopies>(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation), &_transfers, std::move(screen));
}

bool FileManagerScreenState::oneFileSelected() const
{
    if (_entries.selectedCount() != 1)
        return false;
    const QList<StoreEntry> selected = _entries.selectedEntries();
    return selected.size() == 1 && !selected.first().isFolder;
}

void FileManagerScreenState::openChosenFile()
{
    const QList<StoreEntry> selected = _entries.selectedEntries();
    if (selected.size() == 1) {
        if (!selected.first().isFolder)
            openStoredFile(selected.first().path);
        return;
    }
    if (!selected.isEmpty() || _isLoading || _currentRow < 0 || _currentRow >= _entries.rowCount())
        return;
    const QModelIndex row = _entries.index(_currentRow);
    if (!row.data(EntryListModel::IsFolderRole).toBool())
        openStoredFile(row.data(EntryListModel::PathRole).toString());
}

FileManagerScreenState::~FileManagerScreenState()
{
    // A prompt still open when the screen goes would keep its flow suspended
    // for ever, and the flow keeps the prompt: answer it no, and deliver the
    // (queued) answer here, before the prompt goes with its parent.
    _closing = true;
    const QList<PromptRequest *> open = findChildren<PromptRequest *>(Qt::FindDirectChildrenOnly);
    for (PromptRequest *request : open) {
        request->finish(false);
        QCoreApplication::sendPostedEvents(request, QEvent::MetaCall);
    }
}

QString FileManagerScreenState::title() const
{
    return _currentPath.isEmpty() ? QStringLiteral("Ana Dizin") : visibleName(_currentPath);
}

void FileManagerScreenState::_setCurrentPath(const QString &path)
{
    if (_currentPath == path)
        return;
    _currentPath = path;
    Q_EMIT currentPathChanged();
}

void FileManagerScreenState::_setLoading(bool loading)
{
    if (_isLoading == loading)
        return;
    _isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QCoro::Task<> FileManagerScreenState::_loadFiles()
{
    QPointer<FileManagerScreenState> self(this);
    const quint64 load = ++_newestLoad;
    _setLoading(true);

    std::optional<Listing> result = co_await ApiService::listFiles(_currentPath);
    // Loads overlap freely; an older one's answer may belong to a folder that
    // is no longer on show, so only the newest load is applied.
    if (!self || load != _newestLoad)
        co_return;

    if (!result || !result->succeeded) {
        _showSnackBar(loadFailed);
    } else if (!result->hasData) {
        _showSnackBar(loadFailed); // "success" with nothing to show is still a failed load
    } else {
        _showRows(std::move(result->folders), std::move(result->files));
    }
    _setLoading(false);
}

void FileManagerScreenState::_showRows(ListingRows folders, ListingRows files)
{
    // The same folder again (a refresh, or the reload after a change) keeps
    // the place, so that a Delete after a rename does not land on the first
    // row: the same name, else the same position.
    const bool sameFolder = _currentPath == _shownPath;
    const int rowBefore = _currentRow;
    const QString nameBefore = sameFolder && rowBefore >= 0 && rowBefore < _entries.rowCount()
        ? _entries.data(_entries.index(rowBefore), EntryListModel::NameRole).toString()
        : QString();

    // Rows were read in one pass on a worker thread; the view presents
    // these same rows (shared, not copied).
    _folders = std::move(folders);
    _files = std::move(files);
    _entries.setRows(_folders, _files);
    _shownPath = _currentPath;

    int row = RowSearch::folderNamed(&_entries, _cameFrom);
    if (row < 0 && !nameBefore.isEmpty()) {
        row = RowSearch::named(&_entries, nameBefore);
        if (row < 0)
            row = rowBefore;
    }
    _cameFrom.clear();
    const int count = _entries.rowCount();
    setCurrentRow(count == 0 ? -1 : std::clamp(row, 0, count - 1));
    Q_EMIT listingChanged();
}

void FileManagerScreenState::setCurrentRow(int row)
{
    if (_currentRow == row)
        return;
    _currentRow = row;
    Q_EMIT currentRowChanged();
}

void FileManagerScreenState::_enterFolder(const QString &name)
{
    _cameFrom.clear();
    _setCurrentPath(_currentPath.isEmpty() ? name : _currentPath + QLatin1Char('/') + name);
    _loadFiles();
}

void FileManagerScreenState::_goBack()
{
    if (_currentPath.isEmpty())
        return;
    QStringList pieces = _currentPath.split(QLatin1Char('/'));
    _cameFrom = pieces.takeLast();
    _setCurrentPath(pieces.join(QLatin1Char('/')));
    _loadFiles();
}

void FileManagerScreenState::act(RowActions::Action action, const QString &path, const QString &name, bool isFolder)
{
    if (!RowActions::applies(action, isFolder))
        return;
    switch (action) {
    case RowActions::Download:
        _downloadFile(path, name);
        break;
    case RowActions::Rename:
        _renameItem(path, name);
        break;
    case RowActions::Delete:
        _deleteItem(path, isFolder);
        break;
    }
}

void FileManagerScreenState::actOnCurrentRow(RowActions::Action action)
{
    if (_isLoading || _currentRow < 0 || _currentRow >= _entries.rowCount())
        return;
    const QModelIndex row = _entries.index(_currentRow);
    act(action, row.data(EntryListModel::PathRole).toString(), row.data(EntryListModel::NameRole).toString(),
        row.data(EntryListModel::IsFolderRole).toBool());
}

void FileManagerScreenState::_showSnackBar(const QString &text)
{
    Q_EMIT statusMessage(text);
}

QCoro::Task<std::optional<QString>> FileManagerScreenState::_ask(PromptRequest *request)
{
    // Owned by this call, never by the view that shows it.
    const QScopedPointer<PromptRequest, QScopedPointerDeleteLater> owned(request);
    request->setParent(this); // so that the destructor finds it still open
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    Q_EMIT promptRequested(request);
    if (!request->isAnswered()) {
        const auto [yes, text] = co_await qCoro(request, &PromptRequest::finished);
        // A yes given just before the screen went starts nothing.
        co_return yes && !_closing ? std::optional<QString>(text) : std::nullopt;
    }
    co_return std::nullopt; // answered at once: only a view with no dialog does that, and it means no
}

QCoro::Task<std::optional<QString>> FileManagerScreenState::_askName(
    QString title, QString text, QString placeholder, QString acceptLabel)
{
    auto *request = new PromptRequest;
    request->title = title;
    request->hasField = true;
    request->text = text;
    request->placeholder = placeholder;
    request->acceptLabel = acceptLabel;
    const std::optional<QString> answer = co_await _ask(request);
    if (!answer || answer->trimmed().isEmpty())
        co_return std::nullopt; // a name of white space only sends nothing and says nothing
    co_return answer->trimmed();
}

QCoro::Task<std::optional<ReplaceRule>> FileManagerScreenState::_askReplace(SaveTarget target, SaveTarget *keptBeside)
{
    // Looked at without following a link: a link is there, and only it is replaced.
    const std::optional<EntryId> existing = target.existing();
    if (!existing)
        co_return ReplaceRule::nothing();
    auto *request = new PromptRequest;
    request->message
        = u'\'' + shortenedName(target.name()) + QStringLiteral("' bu klasörde zaten var. Değiştirilsin mi?");
    request->acceptLabel = QStringLiteral("Değiştir");
    if (keptBeside)
        request->keepBothLabel = QStringLiteral("İkisini de sakla");
    QPointer<PromptRequest> asked(request);
    if (!co_await _ask(request)) {
        if (!keptBeside || !asked || !asked->isKeepBoth() || _closing)
            co_return std::nullopt;
        // A free name beside it, looked at in the folder held; taken later
        // all the same, the end of the download asks again.
        *keptBeside = target.sibling(
            nextFreeName(target.name(), [&target](const QString &name) { return target.sibling(name).existing().has_value(); }));
        co_return ReplaceRule::nothing();
    }
    co_return ReplaceRule::only(*existing); // that entry, and nothing that takes its place meanwhile
}

ApiService::AskReplace FileManagerScreenState::_replaceAsker(SaveTarget target)
{
    // A name taken while the download ran is asked about again at its end,
    // while the screen is there to ask.
    return [self = QPointer<FileManagerScreenState>(this), target] {
        return self ? self->_askReplace(target) : keepNothing();
    };
}

QCoro::Task<bool> FileManagerScreenState::_askSaveAs(QString name, QString fileName)
{
    auto *request = new PromptRequest;
    request->message = u'\'' + shortenedName(name) + QStringLiteral("' bu klasöre '") + shortenedName(fileName)
        + QStringLiteral("' adıyla kaydedilsin mi?");
    request->acceptLabel = QStringLiteral("Kaydet");
    co_return (co_await _ask(request)).has_value();
}

void FileManagerScreenState::_reportChange(bool changed, const QString &changedText, const QString &failedText)
{
    _showSnackBar(changed ? changedText : failedText);
    if (changed)
        _loadFiles();
}

void FileManagerScreenState::_reportDialogFailure(const QString &dialog, const QString &why)
{
    writeConsoleLine(dialog + QStringLiteral(" açılamadı: ") + why);
    _showSnackBar(dialog + QStringLiteral(" açılamadı."));
}

FileDialogService *FileManagerScreenState::_dialogService(const QString &dialog)
{
    FileDialogService *dialogs = FileDialogService::instance();
    if (!dialogs)
        _reportDialogFailure(dialog, QStringLiteral("hizmet kayıtlı değil"));
    return dialogs;
}

QCoro::Task<> FileManagerScreenState::_createFolder()
{
    QPointer<FileManagerScreenState> self(this);
    const std::optional<QString> name = co_await _askName(
        QStringLiteral("Yeni Klasör"), QString(), QStringLiteral("Klasör adını girin"), QStringLiteral("Oluştur"));
    if (!self || !name)
        co_return;
    const bool created = co_await ApiService::createFolder(_currentPath, *name);
    if (self)
        _reportChange(created, QStringLiteral("Klasör oluşturuldu."), QStringLiteral("Klasör oluşturulamadı."));
}

QCoro::Task<> FileManagerScreenState::_renameItem(QString path, QString name)
{
    QPointer<FileManagerScreenState> self(this);
    // The field shows the name as the rows do; left as shown, it still
    // means the entry's own name, hidden characters and all.
    const QString shown = visibleName(name);
    std::optional<QString> newName = co_await _askName(
        QStringLiteral("Yeniden Adlandır"), shown, QStringLiteral("Yeni ismi girin"), QStringLiteral("Kaydet"));
    if (!self || !newName)
        co_return;
    if (*newName == shown.trimmed())
        newName = name.trimmed();
    const bool renamed = co_await ApiService::renameItem(path, *newName);
    if (self)
        _reportChange(renamed, QStringLiteral("İsim değiştirildi."), QStringLiteral("İsim değiştirilemedi."));
}

QCoro::Task<> FileManagerScreenState::_deleteItem(QString path, bool isFolder)
{
    QPointer<FileManagerScreenState> self(this);
    auto *request = new PromptRequest;
    request->title = QStringLiteral("Silmek İstediğinize Emin Misiniz?");
    request->message = isFolder ? QStringLiteral("DİKKAT! Bu klasörü silerseniz, içindeki tüm dosyalar ve alt "
                                                 "klasörler de KALICI olarak silinecektir.\n\nOnaylıyor musunuz?")
                                : QStringLiteral("Bu dosyayı kalıcı olarak silmek istediğinize emin misiniz?");
    request->acceptLabel = QStringLiteral("Evet, Sil");
    request->destructive = true;
    const std::optional<QString> answer = co_await _ask(request);
    if (!self || !answer)
        co_return;
    const bool deleted = co_await ApiService::deleteItem(path);
    if (self)
        _reportChange(deleted, QStringLiteral("Öğe silindi."), QStringLiteral("Silme başarısız oldu."));
}

QCoro::Task<std::optional<QString>> FileManagerScreenState::_chooseFolder(bool toUpload)
{
    QPointer<FileManagerScreenState> self(this);
    const QString dialog = QStringLiteral("Klasör seçici");
    FileDialogService *dialogs = _dialogService(dialog);
    if (!dialogs)
        co_return std::nullopt;
    QCoro::Task<DialogOutcome<QString>> asking = toUpload ? dialogs->pickUploadFolder(this) : dialogs->pickFolder(this);
    DialogOutcome<QString> picked = co_await std::move(asking);
    if (!self)
        co_return std::nullopt;
    co_return _dialogChoice(dialog, std::move(picked));
}

QCoro::Task<> FileManagerScreenState::_downloadFile(QString path, QString name)
{
    QPointer<FileManagerScreenState> self(this);
    const std::optional<QString> folder = co_await _chooseFolder(/*toUpload=*/false);
    if (!self || !folder)
        co_return;

    // The name comes from the store: it must land as a plain file directly in
    // the chosen folder, or not at all.
    const std::optional<QString> target = downloadTargetPath(*folder, name);
    if (!target) {
        writeConsoleLine(QStringLiteral("İndirme hatası: dosya adı bu sistemde kullanılamaz: ") + name);
        _showSnackBar(QStringLiteral("İndirme başarısız."));
        co_return;
    }

    // The folder is held from here on: the question, the temporary file and
    // the final rename all act in the folder chosen, whatever its path becomes.
    const SaveTarget into = SaveTarget::open(*target);
    if (!into.isOpen()) {
        writeConsoleLine(QStringLiteral("İndirme hatası: ") + into.errorString());
        _showSnackBar(QStringLiteral("İndirme başarısız."));
        co_return;
    }
    // A name that reaches its end only past a separator saves under another
    // name than the row shows: said before anything is written.
    if (into.name() != name) {
        const bool saveAs = co_await _askSaveAs(name, into.name());
        if (!self || !saveAs)
            co_return;
    }
    SaveTarget keptBeside;
    const std::optional<ReplaceRule> replace = co_await _askReplace(into, &keptBeside);
    if (!self || !replace)
        co_return;
    const SaveTarget savedAs = keptBeside.isOpen() ? keptBeside : into;
    _showSnackBar(QStringLiteral("İndiriliyor..."));
    const TransferOutcome outcome = co_await _transfers.download(path, savedAs, *replace, _replaceAsker(savedAs));
    const bool downloaded = outcome == TransferOutcome::Done;
    if (!self)
        co_return;
    if (outcome == TransferOutcome::Cancelled) {
        _showSnackBar(QStringLiteral("İndirme iptal edildi."));
        co_return;
    }
    _showSnackBar(downloaded ? QStringLiteral("Dosya indirildi: ") + shownLocalPath(savedAs.path())
                             : QStringLiteral("İndirme başarısız."));
}
