// The screen's upload flows: files from the open-file dialog or dropped onto
// the window, uploaded through the transfer queue into the folder on show.

#include "file_manager_screen_state.h"

#include "clipboard_upload.h"
#include "console.h"
#include "file_dialog_service.h"
#include "folder_plan.h"
#include "free_name.h"
#include "visible_name.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>

#include <vector>

namespace {

bool lists(const ListingRows &rows, const QString &name)
{
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows.name(row) == name)
            return true;
    }
    return false;
}

// Looked up once per candidate name: a listing of "a (2)" … "a (100000)"
// must not cost a pass over it for each.
QSet<QString> namesOf(const ListingRows &folders, const ListingRows &files)
{
    QSet<QString> names;
    names.reserve(folders.size() + files.size());
    for (qsizetype row = 0; row < folders.size(); ++row)
        names.insert(folders.name(row));
    for (qsizetype row = 0; row < files.size(); ++row)
        names.insert(files.name(row));
    return names;
}

} // namespace

QCoro::Task<> FileManagerScreenState::_uploadFile()
{
    QPointer<FileManagerScreenState> self(this);
    const QString dialog = QStringLiteral("Dosya seçici");
    FileDialogService *dialogs = _dialogService(dialog);
    if (!dialogs)
        co_return;
    DialogOutcome<QList<PickedFile>> outcome = co_await dialogs->pickFiles(this);
    if (!self)
        co_return;
    const std::optional<QList<PickedFile>> picked = _dialogChoice(dialog, std::move(outcome));
    if (!picked)
        co_return;
    co_await _uploadPicked(*picked);
}

QCoro::Task<> FileManagerScreenState::_uploadPicked(QList<PickedFile> files)
{
    QPointer<FileManagerScreenState> self(this);
    if (files.isEmpty())
        co_return;
    const QString into = _currentPath; // asked about, then uploaded into
    // A name the folder on show lists is asked about first: the store would
    // replace its file without a word.
    if (files.size() == 1 && _shownPath == _currentPath && lists(_files, files.first().name)) {
        const ListingRows listedFiles = _files; // the listing asked about, whatever loads meanwhile
        const ListingRows listedFolders = _folders;
        auto *request = new PromptRequest;
        request->message = u'\'' + shortenedName(files.first().name) + QStringLiteral("' bu klasörde zaten var.");
        request->acceptLabel = QStringLiteral("Değiştir");
        request->keepBothLabel = QStringLiteral("İkisini de sakla");
        QPointer<PromptRequest> asked(request);
        const bool replace = (co_await _ask(request)).has_value();
        if (!self)
            co_return;
        const bool keepBoth = !replace && asked && asked->isKeepBoth() && !_closing;
        if (!replace && !keepBoth)
            co_return;
        if (keepBoth) {
            const QSet<QString> taken = namesOf(listedFolders, listedFiles);
            files.first().name
                = nextFreeName(files.first().name, [&taken](const QString &name) { return taken.contains(name); });
        }
    }
    _showSnackBar(QStringLiteral("Yükleniyor... Lütfen bekleyin."));
    if (files.size() == 1) {
        const TransferOutcome outcome = co_await _transfers.upload(into, files.first());
        if (!self)
            co_return;
        if (outcome == TransferOutcome::Cancelled) {
            _showSnackBar(QStringLiteral("Yükleme iptal edildi."));
            co_return;
        }
        // The reload shows the folder on show now, which may not be the one uploaded into.
        _reportChange(outcome == TransferOutcome::Done, QStringLiteral("Dosya başarıyla yüklendi."),
            QStringLiteral("Dosya yüklenemedi."));
        co_return;
    }

    // Every file gets its own request and its own row now; the queue decides
    // when each one runs. The summary at the end gives only counts: each
    // row says how its own file ended.
    std::vector<QCoro::Task<TransferOutcome>> uploads;
    uploads.reserve(size_t(files.size()));
    for (const PickedFile &file : std::as_const(files))
        uploads.push_back(_transfers.upload(_currentPath, file, /*announceEnd=*/true));
    int uploaded = 0;
    int failed = 0;
    int cancelled = 0;
    for (QCoro::Task<TransferOutcome> &upload : uploads) {
        switch (co_await std::move(upload)) {
        case TransferOutcome::Done:
            ++uploaded;
            break;
        case TransferOutcome::Failed:
            ++failed;
            break;
        case TransferOutcome::Cancelled:
            ++cancelled;
            break;
        }
    }
    if (!self)
        co_return;
    _showSnackBar(FolderPlanTexts::summary(/*isUpload=*/true, uploaded, failed, cancelled));
    if (uploaded > 0)
        _loadFiles(); // once for all of them
}

QCoro::Task<> FileManagerScreenState::_uploadDropped(QList<QUrl> urls)
{
    QList<PickedFile> files;
    QStringList roots;
    bool hasFolder = false;
    for (const QUrl &url : std::as_const(urls)) {
        if (!url.isLocalFile())
            continue; // a link dragged from a web page is not a local file
        const QFileInfo info(url.toLocalFile());
        hasFolder = hasFolder || info.isDir();
        files.append(PickedFile{info.absoluteFilePath(), info.fileName()});
        roots.append(info.absoluteFilePath());
    }
    // A folder among them makes the whole drop one planned job; files alone
    // go as picked files do.
    if (hasFolder)
        co_await _uploadTree(std::move(roots));
    else
        co_await _uploadPicked(std::move(files));
}

QCoro::Task<> FileManagerScreenState::_paste()
{
    QPointer<FileManagerScreenState> self(this);
    ClipboardUpload::Pasted pasted = ClipboardUpload::read(QGuiApplication::clipboard()->mimeData());
    if (pasted.isEmpty()) {
        _showSnackBar(QStringLiteral("Panoda yüklenecek dosya yok."));
        co_return;
    }
    if (!pasted.urls.isEmpty()) {
        co_await _uploadDropped(std::move(pasted.urls));
        co_return;
    }
    const QString name = ClipboardUpload::imageName(QDateTime::currentDateTime());
    ClipboardUpload::PreparedImage prepared = co_await ClipboardUpload::prepareImage(std::move(pasted.image), name);
    if (!self)
        co_return;
    if (!prepared.folder) {
        writeConsoleLine(QStringLiteral("Yükleme hatası: ") + prepared.error);
        _showSnackBar(QStringLiteral("Dosya yüklenemedi."));
        co_return;
    }
    const QList<PickedFile> files{prepared.file};
    prepared.file = {}; // the upload holds the opened file; the folder goes after it
    co_await _uploadPicked(files);
}
