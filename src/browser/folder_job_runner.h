#pragma once

#include "folder_plan.h"
#include "read_file.h"
#include "save_target.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class TransferControl;
class TransferJob;
class TransferQueue;

/// Runs a confirmed plan as its job: the folders first, top-down (one that
/// is already there is used), then the files, at most three at once, each
/// as a row of the job's list. A folder that can't be made fails the files
/// below it, with the reason on their rows. Run again, it starts what
/// failed (and the folders those files need); what is done stays done.
class FolderJobRunner final : public QObject
{
    Q_OBJECT
public:
    static constexpr int filesAtOnce = 3;

    struct Counts {
        int done = 0;
        int failed = 0;
        int cancelled = 0; ///< cancelled, or never started because the job was
        int doneNow = 0; ///< done by this run
    };

    /// Uploads into the store folder `storeFolder`. Owned by `job`.
    FolderJobRunner(TransferJob *job, TransferQueue *queue, FolderPlan plan, QString storeFolder);
    /// Downloads into the local folder `into` (reached through the plan's
    /// held folders when it has them); files found there at planning are
    /// replaced when `replace` (exactly the entry seen then).
    FolderJobRunner(TransferJob *job, TransferQueue *queue, FolderPlan plan, SaveFolder into, bool replace);

    /// Runs every file that has not run, or failed; ends the job's stage.
    QCoro::Task<Counts> run();
    bool isRunning() const { return m_running; }
    TransferJob *job() const { return m_job; }
    /// Files left out as already there (the answer "Atla").
    int skipped() const { return m_plan.skipped; }

private:
    enum class State { NotRun, Done, Failed, Cancelled };

    QCoro::Task<> makeFolders();
    QCoro::Task<> worker();
    QCoro::Task<> runFile(qsizetype i);
    /// The file's row, added on its first run.
    TransferControl *rowOf(qsizetype i);
    QString storePath(const QString &relative) const;
    Counts counts() const;

    QPointer<TransferJob> m_job;
    QPointer<TransferQueue> m_queue;
    FolderPlan m_plan;
    QString m_storeFolder;
    SaveFolder m_into;
    bool m_replace = false;

    QHash<QString, qsizetype> m_folderIndex; // relative path → index in the plan's folders
    QList<State> m_folderState;
    QList<State> m_fileState;
    QList<QPointer<TransferControl>> m_rows;
    QList<qsizetype> m_pending;
    qsizetype m_next = 0;
    /// Uploads: the next files are opened on a worker, several at a time,
    /// while the files before them are sent, so opening costs the job
    /// neither time of its own nor a thread's round trip a file.
    static constexpr qsizetype openedAhead = 8;
    void openAhead(qsizetype position);
    QCoro::Task<OpenedFile> openedFile(qsizetype file);
    struct Opening {
        QFuture<QList<OpenedFile>> batch;
        qsizetype at = 0; // this file's place in it
    };
    QHash<qsizetype, Opening> m_openings; // by file

    int m_doneNow = 0;
    bool m_stop = false;
    bool m_running = false;
};
