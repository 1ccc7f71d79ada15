#pragma once

#include "local_folder.h"
#include "system_opener.h"
#include "transfer_queue.h"

#include <QCoroTask>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PromptRequest;

/// Stored files opened with the system's program: each is downloaded into a
/// private folder of this run under the temporary folder, handed to the
/// system, and watched; when its bytes change, the person is asked once
/// whether to upload it back. The run's folder goes when this goes, and one
/// left by a run that crashed goes at the next start.
class OpenedCopies final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen's state")
    /// Some copy holds bytes the store doesn't have and the person has not uploaded.
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY hasChangesChanged)
public:
    /// What the screen lends: a question, a message, and an upload's end.
    struct Screen {
        std::function<QCoro::Task<std::optional<QString>>(PromptRequest *)> ask;
        std::function<void(const QString &)> message;
        std::function<void(TransferOutcome)> uploaded;
    };
    static constexpr int settleMs = 400; // an editor's save is several events

    /// Copies go into a folder of this run in `base` (the system's temporary
    /// folder); leftovers of dead runs there are removed now.
    OpenedCopies(QString base, TransferQueue *transfers, Screen screen, QObject *parent = nullptr);
    ~OpenedCopies() override;

    void setOpener(std::unique_ptr<SystemOpener> opener) { m_opener = std::move(opener); }
    /// The run's folder, empty until the first file is opened.
    QString runFolderPath() const { return m_run.path(); }
    bool hasChanges() const;

    QCoro::Task<> open(QString storePath);
    /// Uploads every changed copy without asking; uploadsDone() at the end.
    Q_INVOKABLE void uploadChanges() { uploadAll(); }

    /// The start of our run folders' names: "<prefix><pid>-<random>".
    static QString folderPrefix();
    /// True for a name that runs any code when opened (".exe", ".sh", ...).
    static bool runsCode(const QString &name);

Q_SIGNALS:
    void hasChangesChanged();
    void uploadsDone();
    /// A copy's changes were looked at and nothing is left to ask (tests wait on it).
    void checked(const QString &storePath);

private:
    struct Copy;
    void sweepLeftovers();
    bool makeRunFolder();
    Copy *find(const QString &storePath) const;
    void watch(Copy *copy);
    void changed(const QString &path);
    QCoro::Task<> check(Copy *copy);
    QCoro::Task<TransferOutcome> upload(Copy *copy);
    QCoro::Task<> uploadAll();
    void setChanged(Copy *copy, bool changed);

    QString m_base;
    TransferQueue *m_transfers;
    Screen m_screen;
    std::unique_ptr<SystemOpener> m_opener;
    LocalFolder m_baseFolder;
    LocalFolder m_run;
    QString m_runName;
    NativeDisk::Handle m_lock = NativeDisk::invalidHandle;
    QFileSystemWatcher m_watcher;
    std::vector<std::unique_ptr<Copy>> m_copies;
    int m_made = 0; // folders made for copies, each copy in its own
    bool m_closing = false;
};
