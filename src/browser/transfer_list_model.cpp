/*
 * Keeps the rows of a transfer list, each either a single file driven by a TransferControl or a
 * whole TransferJob with a file list of its own, and serves them to views through roles. Single
 * files change phase through setPhase() and jobs through jobChanged(); both end in changePhase(),
 * which keeps the phase counts, the byte sum, the busy state and the refresh timer in agreement.
 * While rows run, refresh() pulls their byte counts at a fixed pace instead of reacting to each
 * change. A job's row is filled from the sums of its inner list, which is this same class with its
 * own timer stopped. Everything is indexed by row position, so work that is delayed holds the
 * control or job and looks the row up again.
 */
#include "transfer_list_model.h"

#include "visible_name.h"

#include "transfer_control.h"
#include "transfer_job.h"
#include "transfer_texts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
// About ten refreshes a second: smooth to the eye, nothing to the transfer.
constexpr int refreshMs = 100;
} // namespace

TransferListModel::TransferListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_refresh.setInterval(refreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TransferListModel::refresh);
    m_clock.start();
}

TransferListModel::~TransferListModel() = default;

// The returned control belongs to the model and is deleted some time after its row goes, so a
// caller that holds on to it must expect it to disappear.
TransferControl *TransferListModel::add(bool isUpload, const QString &name, const QString &localPath, bool announceEnd)
{
    auto *control = new TransferControl(this);
    Row row;
    row.control = control;
    row.name = name;
    row.localPath = localPath;
    row.isUpload = isUpload;
    row.announceEnd = announceEnd;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(std::move(row));
    ++m_phaseCounts[int(Phase::Waiting)];
    endInsertRows();
    ++m_active;
    // joinBatch() tells a new batch by m_active being 1, so the increment has to come before it.
    joinBatch(int(m_rows.size()) - 1);
    if (m_active == 1)
        Q_EMIT busyChanged();
    Q_EMIT countChanged();
    return control;
}

// Takes ownership of the job. The row goes in as Waiting and is moved to its real phase by
// changePhase() at the end, so a job that is already running starts the timer, and one that has
// already ended is announced, by the same path as any later change.
void TransferListModel::addJob(TransferJob *job)
{
    job->setParent(this);
    // One tick reads the files and then the job's row from their sums.
    job->files()->m_ownClock = false;
    job->files()->m_refresh.stop();
    Row row;
    row.job = job;
    row.name = job->name();
    row.isUpload = job->isUpload();
    row.announceEnd = true; // its one announcement: how the whole job went
    readJob(row, m_clock.elapsed());
    const Phase phase = jobPhase(row);
    row.phase = Phase::Waiting; // counted as active below, then moved to its phase
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(std::move(row));
    ++m_phaseCounts[int(Phase::Waiting)];
    endInsertRows();
    ++m_active;
    joinBatch(int(m_rows.size()) - 1);
    if (m_active == 1)
        Q_EMIT busyChanged();
    Q_EMIT countChanged();
    connect(job, &TransferJob::stageChanged, this, [this, job] { jobChanged(job); });
    connect(job, &TransferJob::totalsChanged, this, [this, job] { jobChanged(job); });
    // A retry takes the failed rows away: the counts drop at once. (Rows
    // added are read on the next tick: a job adds thousands at its start.)
    connect(job->files(), &QAbstractItemModel::rowsRemoved, this, [this, job] { jobChanged(job); });
    changePhase(int(m_rows.size()) - 1, phase);
}

// Finds a row by its control or its job, whichever `key` is; -1 when the row has gone. Positions
// shift as rows are removed, so a signal or timer has to ask again each time.
int TransferListModel::rowOf(const QObject *key) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].control == key || m_rows[i].job == key)
            return i;
    }
    return -1;
}

// What a row adds to m_bytesDone. Failed and cancelled rows add nothing, and neither do jobs,
// whose bytes are summed in their own list. Any change to a row's phase or `done` must take the
// old value off the sum and put the new one on, or the sum drifts.
qint64 TransferListModel::counted(const Row &row)
{
    if (row.job || row.phase == Phase::Failed || row.phase == Phase::Cancelled)
        return 0;
    return row.done;
}

void TransferListModel::setPhase(TransferControl *control, Phase phase, const QString &reason)
{
    const int i = rowOf(control);
    if (i < 0)
        return;
    Row &row = m_rows[i];
    if (row.phase == phase) {
        // A flow may name the reason after the queue has marked the row failed.
        if (phase == Phase::Failed && row.reason != reason) {
            row.reason = reason;
            Q_EMIT dataChanged(index(i), index(i));
        }
        return;
    }
    // The byte count is settled under the old phase first, then changePhase() settles the phase. A
    // running row last read at 40 bytes whose control now says 100, and which fails, goes -40 +100
    // here and -100 +0 there: its 40 bytes leave the sum and nothing else changes.
    m_bytesDone -= counted(row);
    row.done = control->bytesDone();
    row.total = control->bytesTotal();
    row.reason = phase == Phase::Failed ? reason : QString();
    m_bytesDone += counted(row);
    changePhase(i, phase);
}

// Moves a row to `phase`, keeping the counts, the busy state and the
// refresh timer in step; an ended row lingers, or stays (a job with
// failed files).
void TransferListModel::changePhase(int i, Phase phase)
{
    Row &row = m_rows[i];
    if (row.phase == phase)
        return;
    const bool wasActive = isActive(row.phase);
    const bool nowActive = isActive(phase);
    m_bytesDone -= counted(row);
    --m_phaseCounts[int(row.phase)];
    row.phase = phase;
    ++m_phaseCounts[int(phase)];
    m_bytesDone += counted(row);
    if (phase == Phase::Running) {
        // No running row may lie before m_scanFrom, since refresh() starts looking there; a row
        // that starts above it pulls it back.
        m_scanFrom = std::min(m_scanFrom, i);
        row.rate.addSample(m_clock.elapsed(), row.done);
        // A job's inner list has no clock of its own: the outer list's tick reaches it through
        // readJob().
        if (m_ownClock && !m_refresh.isActive())
            m_refresh.start();
    }
    // Taken out of the row before any signal is sent: a slot that adds or removes rows can leave
    // `row` dangling.
    QObject *const key = row.job ? static_cast<QObject *>(row.job) : row.control.data();
    // Judged by the failed files and not by the phase, so a cancelled job in which some files
    // failed stays as well, and can still be retried.
    const bool stays = row.job && row.filesFailed > 0;
    const bool announce = row.announceEnd;
    if (!wasActive && nowActive) {
        ++m_active;
        joinBatch(i);
        if (m_active == 1)
            Q_EMIT busyChanged();
    }
    Q_EMIT dataChanged(index(i), index(i));
    // The row still counts as active while ended() and rowEnded() are sent. A transfer added from
    // one of their slots therefore finds m_active above 1 and joins the current batch, and the
    // list doesn't flicker to idle in between.
    if (wasActive && !nowActive) {
        if (announce)
            Q_EMIT ended(data(index(i), NameRole).toString() + QStringLiteral(": ")
                + data(index(i), StatusTextRole).toString());
        Q_EMIT rowEnded(phase);
        --m_active;
        if (m_active == 0) {
            m_refresh.stop();
            Q_EMIT busyChanged();
        }
        if (!stays && key)
            removeLater(key);
    }
}

// Copies the job's sums into its row. The inner list is refreshed first while the job runs, as
// nothing else ticks it. m_bytesDone needs no correction here, because counted() is 0 for a job.
void TransferListModel::readJob(Row &row, qint64 now)
{
    TransferListModel *files = row.job->files();
    if (row.job->stage() == TransferJob::Stage::Running)
        files->refresh();
    row.filesEnded = files->endedCount();
    row.filesFailed = files->failedCount();
    row.filesCancelled = files->cancelledCount();
    // The plan's total may not be set yet, or be below the rows already added; the larger of the
    // two keeps the ended count from passing the total.
    row.filesTotal = std::max(row.job->filesTotal(), files->count());
    row.done = files->bytesDone();
    row.total = row.job->bytesTotal();
    if (row.job->stage() == TransferJob::Stage::Running)
        row.rate.addSample(now, row.done);
}

// Preparing shows as Running too, so a job is active from the moment it is added. Once ended, a
// cancel of the whole job outranks failed files, and failed files outrank single cancelled ones: 3
// failed and 2 cancelled give Failed, 0 failed and 2 cancelled give Cancelled.
TransferListModel::Phase TransferListModel::jobPhase(const Row &row)
{
    if (row.job->stage() != TransferJob::Stage::Ended)
        return Phase::Running;
    if (row.job->isCancelled())
        return Phase::Cancelled;
    if (row.filesFailed > 0)
        return Phase::Failed;
    return row.filesCancelled > 0 ? Phase::Cancelled : Phase::Done;
}

// Also the way back: when restart() sets an ended job to Running, the phase differs and
// changePhase() makes the row active again.
void TransferListModel::jobChanged(TransferJob *job)
{
    const int i = rowOf(job);
    if (i < 0)
        return;
    readJob(m_rows[i], m_clock.elapsed());
    const Phase phase = jobPhase(m_rows[i]);
    if (phase == m_rows[i].phase)
        Q_EMIT dataChanged(index(i), index(i));
    else
        changePhase(i, phase);
}

void TransferListModel::removeLater(QObject *key)
{
    if (m_lingerMs < 0)
        return; // kept until the model goes
    // `key` is the timer's context as well, so the call is dropped if the control or job is
    // deleted first.
    QTimer::singleShot(m_lingerMs, key, [this, key] {
        const int i = rowOf(key);
        if (i >= 0 && !isActive(m_rows[i].phase)) // a retried job runs again
            removeRow(i);
    });
}

void TransferListModel::removeRow(int i)
{
    beginRemoveRows({}, i, i);
    const Row row = m_rows.takeAt(i);
    // Rows after `i` move up by one, and the scan start has to move with them.
    if (i < m_scanFrom)
        --m_scanFrom;
    // The counts must be right before endRemoveRows(): for a job's inner list, its rowsRemoved
    // signal makes the outer model read them at once in jobChanged().
    --m_phaseCounts[int(row.phase)];
    m_bytesDone -= counted(row); // only ended rows go: the busy count stays
    // A finished row leaves its bytes behind for overallFraction(), or progress would jump back.
    // With two files of 100 bytes, one done and removed and the other at 50, the result is 150 /
    // 200 = 0.75 and not 0.5.
    if (row.inBatch && row.phase == Phase::Done && row.total > 0) {
        m_batchGoneDone += std::min(row.done, row.total);
        m_batchGoneTotal += row.total;
    }
    endRemoveRows();
    if (row.control)
        row.control->deleteLater();
    if (row.job) {
        // Deletion waits for the event loop, as the job or control may be further up the call
        // stack; until then the job must not call into a model that has no row for it.
        row.job->disconnect(this);
        row.job->deleteLater();
    }
    Q_EMIT countChanged();
}

// Reads each running row and reports them as one range. With rows Done, Running, Waiting, Running
// it moves m_scanFrom to 1, stops after row 3 because both running rows were seen, and sends
// dataChanged for 1 to 3, the waiting row included. refreshed() is sent even when nothing runs.
void TransferListModel::refresh()
{
    const qint64 now = m_clock.elapsed();
    int first = -1;
    int last = -1;
    const int running = m_phaseCounts[int(Phase::Running)];
    int seen = 0;
    for (int i = m_scanFrom; i < m_rows.size() && seen < running; ++i) {
        Row &row = m_rows[i];
        if (row.phase != Phase::Running)
            continue;
        if (seen++ == 0)
            m_scanFrom = i;
        if (row.job) {
            readJob(row, now);
        } else if (row.control) {
            // Only the difference is added, which keeps the sum equal to the counted() values
            // without walking all rows.
            m_bytesDone += row.control->bytesDone() - row.done;
            row.done = row.control->bytesDone();
            row.total = row.control->bytesTotal();
            row.rate.addSample(now, row.done);
        } else {
            continue;
        }
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last));
    Q_EMIT refreshed();
}

// A batch lasts from the list going busy until it is idle again. Rows left over from an earlier
// batch stay in the list but no longer weigh on the overall progress.
void TransferListModel::joinBatch(int i)
{
    if (m_active == 1) { // the list goes busy: a new batch
        for (Row &row : m_rows)
            row.inBatch = false;
        m_batchGoneDone = 0;
        m_batchGoneTotal = 0;
    }
    m_rows[i].inBatch = true;
}

// Weighted by bytes, so a large file counts for more than a small one. Failed and cancelled rows
// drop out of both sums, and so do rows whose size is unknown or zero; 0.0 when nothing is left to
// measure.
double TransferListModel::overallFraction() const
{
    qint64 done = m_batchGoneDone;
    qint64 total = m_batchGoneTotal;
    for (const Row &row : m_rows) {
        if (!row.inBatch || row.phase == Phase::Failed || row.phase == Phase::Cancelled || row.total <= 0)
            continue;
        done += std::min(row.done, row.total);
        total += row.total;
    }
    return total > 0 ? double(done) / double(total) : 0.0;
}

// The first running row, else the first failed one, else -1.
int TransferListModel::firstToShow() const
{
    int failed = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].phase == Phase::Running)
            return i;
        if (failed < 0 && m_rows[i].phase == Phase::Failed)
            failed = i;
    }
    return failed;
}

// Only passes the request on. The row keeps its phase until setPhase() or the job's stage reports
// the end.
void TransferListModel::cancel(int row)
{
    if (row < 0 || row >= m_rows.size() || !isActive(m_rows[row].phase))
        return;
    if (TransferJob *job = m_rows[row].job)
        job->cancel();
    else if (m_rows[row].control)
        m_rows[row].control->cancel();
}

void TransferListModel::cancelAll()
{
    // Cancelling may finish a row at once; walk a copy of the controls.
    QList<QPointer<TransferControl>> controls;
    // Guarded pointers, since cancelling one transfer may lead to another in the copy being
    // deleted.
    QList<QPointer<TransferJob>> jobs;
    for (const Row &row : std::as_const(m_rows)) {
        if (!isActive(row.phase))
            continue;
        if (row.job)
            jobs.append(row.job);
        else
            controls.append(row.control);
    }
    for (const QPointer<TransferControl> &control : controls) {
        if (control)
            control->cancel();
    }
    for (const QPointer<TransferJob> &job : jobs) {
        if (job)
            job->cancel();
    }
}

void TransferListModel::dismiss(int row)
{
    if (row >= 0 && row < m_rows.size() && !isActive(m_rows[row].phase))
        removeRow(row);
}

void TransferListModel::dismissJob(TransferJob *job)
{
    // When the job has no row, rowOf() gives -1, which dismiss() ignores.
    dismiss(rowOf(job));
}

void TransferListModel::showInFolder(int row)
{
    if (row < 0 || row >= m_rows.size() || !data(index(row), CanShowInFolderRole).toBool())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_rows[row].localPath).absolutePath()));
}

int TransferListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TransferListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return visibleName(row.name); // a local file's name may hide characters too
    case IsUploadRole:
        return row.isUpload;
    case PhaseRole:
        return int(row.phase);
    case IsJobRole:
        return row.job != nullptr;
    case JobRole:
        return QVariant::fromValue(row.job);
    default:
        break;
    }
    // The roles above read the same for both kinds of row; from here on a job answers from its
    // file counts, and the code below may assume a single file.
    if (row.job)
        return jobData(row, role);
    const bool running = row.phase == Phase::Running;
    switch (role) {
    case FractionRole:
        // A negative total means the size isn't known, passed on as -1. An empty file is 1.0 at
        // once, which also avoids dividing by zero.
        if (row.total < 0)
            return -1.0;
        return row.total == 0 ? 1.0 : std::min(1.0, double(row.done) / double(row.total));
    case ProgressTextRole:
        return row.phase == Phase::Waiting ? QString() : TransferTexts::progress(row.done, row.total);
    case PercentTextRole:
        return row.phase == Phase::Waiting ? QString() : TransferTexts::percent(row.done, row.total);
    case SpeedTextRole:
        return running ? TransferTexts::speed(row.rate.bytesPerSecond()) : QString();
    case TimeLeftTextRole:
        return running ? TransferTexts::timeLeft(row.rate.secondsLeft(row.done, row.total)) : QString();
    case StatusTextRole:
        switch (row.phase) {
        case Phase::Waiting:
            return QStringLiteral("Sırada bekliyor");
        case Phase::Running:
            return QString();
        case Phase::Done:
            return QStringLiteral("Tamamlandı");
        case Phase::Failed:
            return QStringLiteral("Başarısız");
        case Phase::Cancelled:
            return QStringLiteral("İptal edildi");
        }
        return QString();
    case CanShowInFolderRole:
        return !row.isUpload && row.phase == Phase::Done;
    case DetailsTextRole:
        if (running)
            return TransferTexts::running(
                row.done, row.total, row.rate.bytesPerSecond(), row.rate.secondsLeft(row.done, row.total));
        if (!row.reason.isEmpty())
            return data(index, StatusTextRole).toString() + QStringLiteral(": ") + visibleName(row.reason);
        return data(index, StatusTextRole);
    case ReasonRole:
        return row.reason;
    case SummaryTextRole:
        return QString();
    case FailedCountRole:
        return 0;
    case CanRetryRole:
    case CanDismissRole:
        return false;
    default:
        return {};
    }
}

// A job's row: its files counted, its bytes against the plan's total.
QVariant TransferListModel::jobData(const Row &row, int role) const
{
    const bool preparing = row.job->stage() == TransferJob::Stage::Preparing;
    const bool running = row.phase == Phase::Running && !preparing;
    const bool ended = !isActive(row.phase);
    // By bytes when the plan has any, else by files: a job of 4 empty files with 3 ended gives
    // 0.75. -1 means there is nothing to measure yet; a job that ended with no files at all is
    // full.
    const auto fraction = [&] {
        if (preparing)
            return -1.0;
        if (row.total > 0)
            return std::min(1.0, double(row.done) / double(row.total));
        if (row.filesTotal > 0)
            return double(row.filesEnded) / double(row.filesTotal);
        return ended ? 1.0 : -1.0;
    };
    const auto summary = [&] {
        if (preparing)
            return QStringLiteral("Hazırlanıyor…");
        if (row.filesTotal == 0 && ended)
            return QString(); // ended before anything was planned
        return TransferTexts::jobProgress(row.filesEnded, row.filesTotal, row.done, std::max<qint64>(row.total, 0));
    };
    switch (role) {
    case FractionRole:
        return fraction();
    case ProgressTextRole:
        return preparing ? QString() : TransferTexts::amount(row.done, std::max<qint64>(row.total, 0));
    case PercentTextRole:
        // Cut and not rounded, so 995 of 1000 bytes still reads %99 and %100 appears only at the
        // end.
        return fraction() < 0 ? QString() : QLatin1Char('%') + QString::number(int(fraction() * 100.0));
    case SpeedTextRole:
        return running ? TransferTexts::speed(row.rate.bytesPerSecond()) : QString();
    case TimeLeftTextRole:
        return running ? TransferTexts::timeLeft(row.rate.secondsLeft(row.done, row.total)) : QString();
    case StatusTextRole:
        if (preparing)
            return QStringLiteral("Hazırlanıyor…");
        return ended ? TransferTexts::jobEnd(row.isUpload, row.filesFailed, row.filesCancelled, row.job->isCancelled())
                     : QString();
    case SummaryTextRole:
        return summary();
    case DetailsTextRole: {
        const QString text = summary();
        const QString name = visibleName(row.name);
        return text.isEmpty() ? name : name + QStringLiteral(" — ") + text;
    }
    case FailedCountRole:
        return row.filesFailed;
    case CanRetryRole:
        return ended && row.filesFailed > 0;
    case CanDismissRole:
        return ended;
    case CanShowInFolderRole:
        return false;
    case ReasonRole:
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferListModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {IsUploadRole, "isUpload"},
        {PhaseRole, "phase"},
        {FractionRole, "fraction"},
        {ProgressTextRole, "progressText"},
        {PercentTextRole, "percentText"},
        {SpeedTextRole, "speedText"},
        {TimeLeftTextRole, "timeLeftText"},
        {StatusTextRole, "statusText"},
        {CanShowInFolderRole, "canShowInFolder"},
        {DetailsTextRole, "detailsText"},
        {ReasonRole, "reason"},
        {IsJobRole, "isJob"},
        {JobRole, "job"},
        {SummaryTextRole, "summaryText"},
        {FailedCountRole, "failedCount"},
        {CanRetryRole, "canRetry"},
        {CanDismissRole, "canDismiss"},
    };
}
