#pragma once

#include "entry_list_model.h"
#include "file_preview.h"
#include "file_dialog_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "api_service.h"
#include "prompt_request.h"
#include "row_actions.h"
#include "save_target.h"
#include "folder_plan.h"
#include "store_entry.h"
#include "transfer_queue.h"
#include "opened_copies.h"

#include <QUrl>

#include <memory>

class FolderJobRunner;
class TransferJob;

/// The browser screen's state: the folder on show, its listing, the current
/// row, the loading flag, and every user operation. The QML view is a binding
/// over it.
///
/// Going into a folder and back only sets the path and starts a load. The
/// operations that wait (for a dialog, a request) are coroutines that read top
/// to bottom: dialog, request, status message, reload. Several may be in
/// flight at once; none of them touches the state after it is gone.
///
/// Private members all begin with an underscore, the form of the fixed names
/// (`_currentPath`, `_loadFiles`, `_goBack`).
class FileManagerScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentPathChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY listingChanged)
    Q_PROPERTY(EntryListModel *entries READ entries CONSTANT)
    /// The row the list marks: moved by the user, placed by each load (-1: none).
    Q_PROPERTY(int currentRow READ currentRow WRITE setCurrentRow NOTIFY currentRowChanged)
    Q_PROPERTY(TransferListModel *transfers READ transfers CONSTANT)
    /// The current path's folder names as shown (see visibleName); none at the root.
    Q_PROPERTY(QStringList crumbs READ crumbs NOTIFY currentPathChanged)
    /// The quick look at one file of the folder on show.
    Q_PROPERTY(FilePreview *preview READ preview CONSTANT)
    /// Stored files opened with the system's program (see OpenedCopies).
    Q_PROPERTY(OpenedCopies *openedCopies READ openedCopies CONSTANT)
public:
    explicit FileManagerScreenState(QObject *parent = nullptr);
    ~FileManagerScreenState() override;

    QString currentPath() const { return _currentPath; }
    QString title() const;
    bool isLoading() const { return _isLoading; }
    /// No row to show (entries the view can't show don't count).
    bool isEmpty() const { return _entries.rowCount() == 0; }
    EntryListModel *entries() { return &_entries; }
    TransferListModel *transfers() { return _transfers.model(); }
    FilePreview *preview() { return &_preview; }
    int currentRow() const { return _currentRow; }
    void setCurrentRow(int row);

    // What the view calls; each starts the operation of the same name.
    Q_INVOKABLE void reload() { _loadFiles(); }
    Q_INVOKABLE void enterFolder(const QString &name) { _enterFolder(name); }
    Q_INVOKABLE void goBack() { _goBack(); }
    Q_INVOKABLE void createFolder() { _createFolder(); }
    Q_INVOKABLE void renameItem(const QString &path, const QString &name) { _renameItem(path, name); }
    Q_INVOKABLE void deleteItem(const QString &path, bool isFolder) { _deleteItem(path, isFolder); }
    Q_INVOKABLE void uploadFile() { _uploadFile(); }
    Q_INVOKABLE void downloadFile(const QString &path, const QString &name) { _downloadFile(path, name); }
    /// Files dropped onto the window from the system's file manager.
    Q_INVOKABLE void uploadDropped(const QList<QUrl> &urls) { _uploadDropped(urls); }
    /// What the clipboard holds, uploaded into the folder on show: copied
    /// files and folders as a drop, or a copied image as a PNG.
    Q_INVOKABLE void pasteFromClipboard() { _paste(); }
    /// A local folder, chosen in the folder chooser, uploaded with its tree.
    Q_INVOKABLE void uploadFolder() { _uploadFolder(); }
    /// Listed entries downloaded into a chosen local folder (see _downloadEntries).
    void downloadEntries(const QList<StoreEntry> &entries) { _downloadEntries(entries); }
    /// Goes to the folder of the current path's first `depth` names (0: the
    /// root); the folder left there becomes the current row, as after a back.
    Q_INVOKABLE void openAncestor(int depth) { _openAncestor(depth); }
    QStringList crumbs() const;
    OpenedCopies *openedCopies() { return _openedCopies.get(); }
    /// Opens the stored file `path` with the system's program; its changes
    /// are offered for upload (see OpenedCopies).
    Q_INVOKABLE void openStoredFile(const QString &path) { _openedCopies->open(path); }
    /// The one selected file, or with nothing selected the current row's file.
    Q_INVOKABLE void openChosenFile();
    /// Exactly one row is selected, and it is a file.
    Q_INVOKABLE bool oneFileSelected() const;
    /// Puts the current row's store path on the clipboard.
    Q_INVOKABLE void copyCurrentPath();
    /// The current row for its properties: name, shownName, path, isFolder,
    /// sizeText and sizeBytes (text); empty with no row.
    Q_INVOKABLE QVariantMap currentRowDetails() const;
    /// `action` on the entry a row showed (the row menu keeps it while it is
    /// open); nothing where the action does not apply.
    Q_INVOKABLE void act(RowActions::Action action, const QString &path, const QString &name, bool isFolder);
    /// `action` on the current row; nothing while a load runs or with no row.
    Q_INVOKABLE void actOnCurrentRow(RowActions::Action action);
    /// `action` on the selected rows (one selected: that item's own flow);
    /// with none selected, on the current row.
    Q_INVOKABLE void actOnSelection(RowActions::Action action);
    /// The selected entries, in the server's order.
    QList<StoreEntry> selectedEntries() const { return _entries.selectedEntries(); }

Q_SIGNALS:
    void currentPathChanged();
    void isLoadingChanged();
    /// New rows, with the current row already placed.
    void listingChanged();
    void currentRowChanged();
    /// A status message for the snack bar, in the order posted.
    void statusMessage(const QString &text);
    /// The view shows `request` in a modal dialog and answers it.
    void promptRequested(PromptRequest *request);

private:
    QCoro::Task<> _loadFiles();
    void _enterFolder(const QString &name);
    void _goBack();
    void _openAncestor(int depth);
    void _showSnackBar(const QString &text);
    QCoro::Task<> _createFolder();
    QCoro::Task<> _renameItem(QString path, QString name);
    QCoro::Task<> _deleteItem(QString path, bool isFolder);
    QCoro::Task<> _uploadFile();
    QCoro::Task<> _downloadFile(QString path, QString name);
    /// Uploads the files chosen or dropped into the folder on show: one file
    /// with the single upload's messages, several with one summary and one reload.
    QCoro::Task<> _uploadPicked(QList<PickedFile> files);
    QCoro::Task<> _uploadDropped(QList<QUrl> urls);
    QCoro::Task<> _paste();
    /// Asks for a local folder and uploads it with its whole tree.
    QCoro::Task<> _uploadFolder();
    /// Downloads `entries` (a selection, or one folder): a single file is the
    /// single download, with its own messages; anything else one planned job.
    QCoro::Task<> _downloadEntries(QList<StoreEntry> entries);
    /// Uploads local folders and files (`roots`) into the folder on show as
    /// one planned job.
    QCoro::Task<> _uploadTree(QStringList roots);
    enum class PlanAnswer { Cancel, Start, Replace, Skip, KeepBoth };
    /// The plan dialog; with conflicts, the job's one conflict question.
    QCoro::Task<PlanAnswer> _askPlan(FolderPlan plan);
    /// Asks about a made plan and readies it to run: the answer, with the
    /// conflicts left out on "Atla" and the job's totals set; nothing (the
    /// job dropped) on "İptal", a cancel, or a screen that went.
    QCoro::Task<std::optional<PlanAnswer>> _confirmPlan(TransferJob *job, FolderPlan *plan);
    /// Marks which of an upload plan's folders and files the store folder
    /// `target` already holds; false when a listing failed.
    QCoro::Task<bool> _findOnStore(QString target, FolderPlan *plan, TransferJob *job);
    /// Runs a confirmed job to its summary (and, for uploads, one reload);
    /// again each time the person asks to retry what failed.
    QCoro::Task<> _runJob(FolderJobRunner *runner, bool isUpload);
    /// The job's first run, and its retries from then on.
    QCoro::Task<> _startJob(FolderJobRunner *runner, bool isUpload);
    /// Shows a job in the transfers panel, from its planning on.
    void _showJob(TransferJob *job);
    /// A job that never ran (cancelled or refused while planning) goes.
    void _dropJob(TransferJob *job);
    /// Deletes several entries: one question, a few requests at a time, one
    /// summary and one reload.
    QCoro::Task<> _deleteEntries(QList<StoreEntry> entries);

    /// Asks the view to show `request`; gives the typed text on yes (or an
    /// empty optional on no). `request` is owned by the call.
    QCoro::Task<std::optional<QString>> _ask(PromptRequest *request);
    /// Asks for a name in a dialog with a text field; the text without the
    /// white space around it, or nothing on no or when nothing remains.
    QCoro::Task<std::optional<QString>> _askName(QString title, QString text, QString placeholder, QString acceptLabel);
    /// What a download into `target` may replace: nothing when the name is
    /// free, what is there when the user agrees to replace it; no value when
    /// the user said no. With `keptBeside`, "İkisini de sakla" is offered
    /// too: it sets that to a free name beside `target` (nothing replaced).
    QCoro::Task<std::optional<ReplaceRule>> _askReplace(SaveTarget target, SaveTarget *keptBeside = nullptr);
    /// What a download into `target` that finds its name taken at its end
    /// may replace: asked again, as long as the screen is there.
    ApiService::AskReplace _replaceAsker(SaveTarget target);
    /// True when the user agrees to save entry `name` as `fileName`, the
    /// name that will be written (what follows the last separator).
    QCoro::Task<bool> _askSaveAs(QString name, QString fileName);
    /// A change's outcome: its message, and on success a reload.
    void _reportChange(bool changed, const QString &changedText, const QString &failedText);
    /// A file dialog the platform could not show: a console line and a message.
    void _reportDialogFailure(const QString &dialog, const QString &why);
    /// The registered dialog service; without one, that failure is reported.
    FileDialogService *_dialogService(const QString &dialog);
    /// The folder chooser, for a download's folder or for a folder to
    /// upload: the folder chosen, or nothing when it was cancelled or could
    /// not be shown (then reported) or the screen went meanwhile.
    QCoro::Task<std::optional<QString>> _chooseFolder(bool toUpload);
    /// What a dialog gave: its choice, or nothing when it was cancelled or
    /// could not be shown (then reported).
    template <typename T> std::optional<T> _dialogChoice(const QString &dialog, DialogOutcome<T> outcome)
    {
        if (!outcome.failure.isEmpty())
            _reportDialogFailure(dialog, outcome.failure);
        return std::move(outcome.choice);
    }

    void _setCurrentPath(const QString &path);
    void _setLoading(bool loading);
    /// Shows a load's rows and places the current row: on the folder a
    /// "back" left, else, for the same folder again, on the same name or
    /// position, else on the first row.
    void _showRows(ListingRows folders, ListingRows files);

    QString _currentPath;
    ListingRows _folders; // what the view shows, shared with _entries
    ListingRows _files;
    bool _isLoading = false;

    EntryListModel _entries;
    TransferQueue _transfers;
    FilePreview _preview;
    QString _shownPath; // the folder whose rows are on show
    QString _cameFrom; // the folder a "back" left, current once its parent is shown
    int _currentRow = -1;
    quint64 _newestLoad = 0; // only the newest load's answer reaches the rows
    bool _closing = false; // set by the destructor: open prompts are answered no
    std::unique_ptr<OpenedCopies> _openedCopies; // after _transfers, which it uses
};
