// The screen's acts on a selection: Delete and download on the selected
// rows, a selection of one being the single item's own flow, and the
// delete of several items with one question and one summary.

#include "file_manager_screen_state.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace {

// A few deletes at once: a big selection must not open a connection an item.
constexpr int deletesAtOnce = 3;

struct DeleteRun {
    QList<StoreEntry> entries;
    qsizetype next = 0;
    int deleted = 0;
    int failed = 0;
};

// Takes the next item until none is left; several of these share one run.
QCoro::Task<> deleteWorker(std::shared_ptr<DeleteRun> run)
{
    while (run->next < run->entries.size()) {
        const QString path = run->entries.at(run->next++).path;
        (co_await ApiService::deleteItem(path) ? run->deleted : run->failed) += 1;
    }
}

// "3 öğe silindi." / "2 öğe silindi, 1 öğe silinemedi."
QString deleteSummary(int deleted, int failed)
{
    QString text = QStringLiteral("%1 öğe silindi").arg(deleted);
    if (failed > 0)
        text += QStringLiteral(", %1 öğe silinemedi").arg(failed);
    return text + QLatin1Char('.');
}

} // namespace

void FileManagerScreenState::actOnSelection(RowActions::Action action)
{
    if (_entries.selectedCount() == 0) {
        actOnCurrentRow(action);
        return;
    }
    if (_isLoading)
        return;
    const QList<StoreEntry> entries = _entries.selectedEntries();
    switch (action) {
    case RowActions::Download:
        if (entries.size() == 1 && !entries.first().isFolder)
            _downloadFile(entries.first().path, entries.first().name);
        else
            _downloadEntries(entries);
        break;
    case RowActions::Delete:
        if (entries.size() == 1)
            _deleteItem(entries.first().path, entries.first().isFolder);
        else
            _deleteEntries(entries);
        break;
    case RowActions::Rename:
        actOnCurrentRow(action); // a name is given to one row: the current one
        break;
    }
}

QCoro::Task<> FileManagerScreenState::_deleteEntries(QList<StoreEntry> entries)
{
    QPointer<FileManagerScreenState> self(this);
    const qsizetype folders = std::count_if(entries.cbegin(), entries.cend(), [](const StoreEntry &entry) {
        return entry.isFolder;
    });
    auto *request = new PromptRequest;
    request->title = QStringLiteral("Silmek İstediğinize Emin Misiniz?");
    const QString question = QStringLiteral("%1 öğe kalıcı olarak silinsin mi?").arg(entries.size());
    if (folders == 0) {
        request->message = question;
    } else {
        request->message = (folders == 1 ? QStringLiteral("DİKKAT! Seçilen klasörün")
                                         : QStringLiteral("DİKKAT! Seçilen klasörlerin"))
            + QStringLiteral(" içindeki tüm dosyalar ve alt klasörler de KALICI olarak silinecektir.\n\n") + question;
    }
    request->acceptLabel = QStringLiteral("Evet, Sil");
    request->destructive = true;
    const std::optional<QString> answer = co_await _ask(request);
    if (!self || !answer)
        co_return;
    _entries.clearSelection();

    auto run = std::make_shared<DeleteRun>();
    run->entries = std::move(entries);
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < deletesAtOnce && i < run->entries.size(); ++i)
        workers.push_back(deleteWorker(run));
    for (QCoro::Task<> &worker : workers)
        co_await std::move(worker);
    if (!self)
        co_return;
    _showSnackBar(deleteSummary(run->deleted, run->failed));
    if (run->deleted > 0)
        _loadFiles(); // once for all of them
}
