#pragma once

#include "transfer_rate.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class TransferControl;
class TransferJob;

/// Every upload and download of this run that is waiting, running or
/// finished a short while ago, in the order started: what the transfers
/// panel shows. A folder job is one row of its own, its files in the job's
/// own list. A model rather than a QVariantList so a progress refresh
/// touches only the rows that move and the delegates keep their focus.
///
/// Progress is read from each row's TransferControl on a timer, about ten
/// times a second: the transfer itself reports nothing and pays nothing.
class TransferListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen's state owns its transfers")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Phase { Waiting, Running, Done, Failed, Cancelled };
    Q_ENUM(Phase)

    enum Role {
        NameRole = Qt::UserRole + 1, ///< the file's name
        IsUploadRole, ///< true for uploads, false for downloads
        PhaseRole, ///< Phase, as an int
        FractionRole, ///< 0..1; -1 while the total is unknown
        ProgressTextRole, ///< "12.4 MB / 1.02 GB", or the bytes so far
        PercentTextRole, ///< "%42", or empty
        SpeedTextRole, ///< "3.21 MB/sn" while running, or empty
        TimeLeftTextRole, ///< "12 sn kaldı" while running, or empty
        StatusTextRole, ///< the phase in words when not running
        CanShowInFolderRole, ///< a finished download: its folder can be opened
        DetailsTextRole, ///< the row's line: its progress while running, else the phase in words
        ReasonRole, ///< why a failed transfer failed, or empty
        IsJobRole, ///< true for a job's row
        JobRole, ///< the job (TransferJob *) of a job's row, else null
        SummaryTextRole, ///< a job's "37 / 340 dosya, 0.41 / 1.20 GB", or "Hazırlanıyor…"
        FailedCountRole, ///< a job's failed files
        CanRetryRole, ///< a job that has ended with failed files
        CanDismissRole, ///< an ended job: its row stays until dismissed when files failed
    };
    Q_ENUM(Role)

    explicit TransferListModel(QObject *parent = nullptr);
    ~TransferListModel() override;

    /// A new row, waiting; its control belongs to the model. `announceEnd`:
    /// its end is announced through ended(), for a row whose flow does not
    /// say how this one transfer ended.
    TransferControl *add(bool isUpload, const QString &name, const QString &localPath, bool announceEnd = false);
    /// `reason`: why a failed transfer failed, shown with its row. A finished
    /// row may be set waiting again (a retry).
    void setPhase(TransferControl *control, Phase phase, const QString &reason = {});
    /// A job's row, after the rows there are; the model takes the job. Its
    /// row follows the job's stage and files; one that ended with failed
    /// files stays until dismissed, so its reasons stay to be read and retried.
    void addJob(TransferJob *job);

    bool busy() const { return m_active > 0; }
    int count() const { return int(m_rows.size()); }

    /// How long a finished row stays on show; negative: for good.
    void setLingerMs(int ms) { m_lingerMs = ms; }

    /// Kept as rows change, so a job's row reads them without a walk over
    /// its files: files that have ended (however), failed, were cancelled,
    /// and the bytes moved by those that have not failed or been cancelled.
    int endedCount() const { return m_phaseCounts[int(Phase::Done)] + failedCount() + cancelledCount(); }
    int failedCount() const { return m_phaseCounts[int(Phase::Failed)]; }
    int cancelledCount() const { return m_phaseCounts[int(Phase::Cancelled)]; }
    qint64 bytesDone() const { return m_bytesDone; }

    /// How far the transfers since the list last went busy have come, 0..1:
    /// their bytes against their totals, those that ended (and left) included,
    /// failed and cancelled ones left out; 0 while no total is known.
    double overallFraction() const;

    /// Reads the running rows' counters; the timer calls it about ten times
    /// a second while anything runs.
    void refresh();

    /// Where a look at the list starts: the first running row, else the
    /// first that failed, else -1.
    Q_INVOKABLE int firstToShow() const;

    Q_INVOKABLE void cancel(int row);
    /// Cancels every transfer and job that is preparing, waiting or running.
    Q_INVOKABLE void cancelAll();
    /// Takes an ended row away at once.
    Q_INVOKABLE void dismiss(int row);
    /// Takes an ended job's row away at once: a job that never ran.
    void dismissJob(TransferJob *job);
    /// Opens a finished download's folder in the system's file manager.
    Q_INVOKABLE void showInFolder(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void busyChanged();
    void countChanged();
    /// A transfer added with `announceEnd`, or a job, has ended: "<name>:
    /// <how it ended>", for screen readers.
    void ended(const QString &announcement);
    /// Any row, or a job, has stopped waiting or running, as `phase`.
    void rowEnded(TransferListModel::Phase phase);
    /// The timer's read of the running rows is done (about ten times a second).
    void refreshed();

private:
    struct Row {
        QPointer<TransferControl> control;
        TransferJob *job = nullptr; // a job's row: the model owns the job
        QString name;
        QString localPath;
        bool isUpload = false;
        bool announceEnd = false;
        Phase phase = Phase::Waiting;
        qint64 done = 0;
        qint64 total = -1;
        QString reason;
        TransferRate rate;
        // A job's files as last read: ended, total, failed, cancelled.
        int filesEnded = 0;
        int filesTotal = 0;
        int filesFailed = 0;
        int filesCancelled = 0;
        bool inBatch = false; // active since the list last went busy
    };

    int rowOf(const QObject *key) const;
    void changePhase(int i, Phase phase);
    void readJob(Row &row, qint64 now);
    void jobChanged(TransferJob *job);
    void removeLater(QObject *key);
    void removeRow(int i);
    /// What a row adds to bytesDone(): nothing once it failed or was cancelled.
    static qint64 counted(const Row &row);
    static Phase jobPhase(const Row &row);
    QVariant jobData(const Row &row, int role) const;
    static bool isActive(Phase phase) { return phase == Phase::Waiting || phase == Phase::Running; }
    /// Row `i` has become active (m_active already counts it).
    void joinBatch(int i);

    QList<Row> m_rows;
    QTimer m_refresh;
    QElapsedTimer m_clock;
    int m_active = 0;
    int m_lingerMs = 10000;
    bool m_ownClock = true; // a job's files are read on the clock of the list showing the job
    int m_phaseCounts[5] = {};
    // No row before this one runs: a job's files run about in order, so a
    // tick looks at the few running rows, not at every row of the job.
    int m_scanFrom = 0;
    qint64 m_bytesDone = 0;
    // What rows of the current batch that have left had moved, of their totals.
    qint64 m_batchGoneDone = 0;
    qint64 m_batchGoneTotal = 0;
};
