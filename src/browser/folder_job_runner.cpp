/*
 * Carries out a folder plan on one thread of coroutines: run() first lets makeFolders() settle the
 * state of the folders, then starts the workers, which draw file numbers from the shared m_pending
 * through m_next. runFile() takes an upload's content from openedFile() and writes a download into
 * the plan's held folders. The outcome lands in m_fileState, which outlives a run: it decides what
 * the next run picks up and is what counts() adds up. Code that goes on using members after a wait
 * first checks a QPointer to the runner, which may be deleted meanwhile.
 */
#include "folder_job_runner.h"

#include "api_service.h"
#include "console.h"
#include "read_file.h"
#include "transfer_control.h"
#include "transfer_job.h"
#include "transfer_queue.h"

#include <QCoroFuture>

#include <algorithm>
#include <vector>

using namespace FolderPlanTexts;

namespace {
const QString folderFailed = QStringLiteral("Klasör oluşturulamadı.");

// A name taken while a download ran is left alone: the job's one answer
// was given for what was there at planning.
QCoro::Task<std::optional<ReplaceRule>> keepWhatIsThere()
{
    co_return std::nullopt;
}
} // namespace

FolderJobRunner::FolderJobRunner(TransferJob *job, TransferQueue *queue, FolderPlan plan, QString storeFolder)
    : QObject(job)
    , m_job(job)
    , m_queue(queue)
    , m_plan(std::move(plan))
    , m_storeFolder(std::move(storeFolder))
{
    for (qsizetype i = 0; i < m_plan.folders.size(); ++i)
        m_folderIndex.insert(m_plan.folders.at(i).relative, i);
    m_folderState.fill(State::NotRun, m_plan.folders.size());
    m_fileState.fill(State::NotRun, m_plan.files.size());
    m_rows.resize(m_plan.files.size());
    // Cancelling only raises a flag here. makeFolders() and the workers look at it between items,
    // so a file already handed to the queue still ends through its own outcome.
    connect(job, &TransferJob::cancelRequested, this, [this] { m_stop = true; });
}

// The store folder stays empty for a download: storePath() is used in the upload branches only.
FolderJobRunner::FolderJobRunner(TransferJob *job, TransferQueue *queue, FolderPlan plan, SaveFolder into, bool replace)
    : FolderJobRunner(job, queue, std::move(plan), QString())
{
    m_into = std::move(into);
    m_replace = replace;
    // Folders held since planning are kept, so the job writes into the very ones the plan looked
    // at; new ones are opened from the target only when the plan brought none.
    if (!m_plan.local)
        m_plan.local = std::make_shared<HeldFolders>(m_into.folder());
}

// With the store folder "a/b", "c/d" gives "a/b/c/d" and "" gives "a/b" itself; with an empty
// store folder "c/d" stays as it is, without a leading "/".
QString FolderJobRunner::storePath(const QString &relative) const
{
    if (relative.isEmpty())
        return m_storeFolder;
    return m_storeFolder.isEmpty() ? relative : m_storeFolder + QLatin1Char('/') + relative;
}

// A second run must wait until the first has ended, because the queue, its position and the
// openings are shared by the workers and reset here.
QCoro::Task<FolderJobRunner::Counts> FolderJobRunner::run()
{
    QPointer<FolderJobRunner> self(this);
    m_running = true;
    // Lowered before the first wait, so a cancel that comes while folders are being made is still
    // seen by the workers.
    m_stop = false;
    m_doneNow = 0;
    m_job->restart();
    co_await makeFolders();
    if (!self)
        co_return Counts{};

    m_pending.clear();
    m_openings.clear();
    m_next = 0;
    for (qsizetype i = 0; i < m_fileState.size(); ++i) {
        // A file cancelled while it ran is not taken up again, whereas one that a stop kept from
        // starting is still NotRun and is.
        if (m_fileState.at(i) == State::NotRun || m_fileState.at(i) == State::Failed)
            m_pending.append(i);
    }
    // A QCoro task starts as soon as it is called, so the workers already run side by side once
    // they are in the list. The loop below only waits for the last of them, and the order it waits
    // in does not matter.
    std::vector<QCoro::Task<>> workers;
    workers.reserve(filesAtOnce);
    for (int i = 0; i < filesAtOnce; ++i)
        workers.push_back(worker());
    for (QCoro::Task<> &running : workers)
        co_await std::move(running);
    // One check after the loop is enough: the tasks live in this coroutine's frame, and the loop
    // touches no member.
    if (!self)
        co_return Counts{};
    m_openings.clear(); // files opened ahead of a stop are closed
    m_running = false;
    if (m_job)
        m_job->setStage(TransferJob::Stage::Ended);
    co_return counts();
}

QCoro::Task<> FolderJobRunner::makeFolders()
{
    QPointer<FolderJobRunner> self(this);
    for (qsizetype i = 0; i < m_plan.folders.size() && !m_stop; ++i) {
        // Parents come first in the plan, so a parent's state for this run is settled before its
        // children ask for it. Folders a stop leaves unvisited keep their state.
        if (m_folderState.at(i) == State::Done)
            continue;
        const FolderPlan::Folder &folder = m_plan.folders.at(i);
        const QString parent = parentPart(folder.relative);
        // A top-level folder has the parent "", normally not in the index: -1 then stands for the
        // target folder itself, which needs no making.
        const qsizetype parentIndex = m_folderIndex.value(parent, -1);
        if (parentIndex >= 0 && m_folderState.at(parentIndex) != State::Done) {
            m_folderState[i] = State::Failed; // made only inside a folder that is there
            continue;
        }
        bool made = false;
        if (m_plan.isUpload) {
            // The plan found it on the store: used as it is.
            made = folder.exists;
            if (!made) {
                const QString inside = storePath(parent);
                const QString name = lastPart(folder.relative);
                made = co_await ApiService::createFolder(inside, name);
                if (!self)
                    co_return;
            }
        } else {
            made = m_plan.local->reach(folder.relative, /*create=*/true).isOpen();
        }
        m_folderState[i] = made ? State::Done : State::Failed;
    }
}

QCoro::Task<> FolderJobRunner::worker()
{
    QPointer<FolderJobRunner> self(this);
    while (!m_stop && m_next < m_pending.size()) {
        // Nothing is awaited between the test and this increment, so two workers can't draw the
        // same file.
        const qsizetype position = m_next++;
        const qsizetype i = m_pending.at(position);
        if (m_plan.isUpload)
            openAhead(position);
        co_await runFile(i);
        if (!self)
            co_return;
    }
}

// With 40 files pending, position 0 opens files 0 to 15. Positions 1 to 8 look no further than 15
// and start nothing; position 9 looks as far as 16, finds it missing, and opens 16 to 24.
void FolderJobRunner::openAhead(qsizetype position)
{
    // Started when one of the next files has no opening yet, for all of the
    // next few that have none: batches of about openedAhead files.
    const qsizetype soon = std::min(m_pending.size(), position + openedAhead);
    bool needed = false;
    for (qsizetype at = position; at < soon && !needed; ++at)
        needed = !m_openings.contains(m_pending.at(at));
    if (!needed)
        return;
    QList<qsizetype> files;
    QList<std::pair<QString, EntryId>> planned;
    const qsizetype end = std::min(m_pending.size(), position + 2 * openedAhead);
    for (qsizetype at = position; at < end; ++at) {
        const qsizetype i = m_pending.at(at);
        if (m_openings.contains(i))
            continue;
        files.append(i);
        planned.append({m_plan.relativeOf(m_plan.files.at(i)), m_plan.files.at(i).seen});
    }
    const QFuture<QList<OpenedFile>> batch = LocalReads::startOpening(m_plan.local, std::move(planned));
    // The two lists grow in step, so k is the file's place in the batch's result too. The entries
    // share one future, and each file picks its own place from it.
    for (qsizetype k = 0; k < files.size(); ++k)
        m_openings.insert(files.at(k), Opening{batch, k});
}

QCoro::Task<OpenedFile> FolderJobRunner::openedFile(qsizetype file)
{
    // The worker has normally opened the file already. This covers a pending file without an
    // opening, and the next step one that is not in the queue at all.
    if (const qsizetype position = m_pending.indexOf(file); !m_openings.contains(file) && position >= 0)
        openAhead(position);
    if (!m_openings.contains(file)) {
        const FolderPlan::File &planned = m_plan.files.at(file);
        m_openings.insert(file, {LocalReads::startOpening(m_plan.local, {{m_plan.relativeOf(planned), planned.seen}}), 0});
    }
    // Taken out first: the batch's other files may be taken meanwhile.
    const Opening opening = m_openings.take(file);
    QFuture<QList<OpenedFile>> batch = opening.batch;
    const QList<OpenedFile> opened = co_await batch;
    // Only locals are used after the wait, so the runner need not be alive here. value() gives a
    // default OpenedFile if the result has no such place.
    co_return opened.value(opening.at);
}

TransferControl *FolderJobRunner::rowOf(qsizetype i)
{
    // A later run reuses the row, so a retried file does not appear twice; a row deleted meanwhile
    // reads as null and is added anew.
    if (!m_rows.at(i)) {
        const FolderPlan::File &file = m_plan.files.at(i);
        const QString relative = m_plan.relativeOf(file);
        const QString target = m_plan.targetNameOf(i);
        const QString parent = parentPart(relative);
        // Shows the name really written: "a/b.txt" kept under the free name "c.txt" is listed as
        // "a/c.txt".
        const QString written = parent.isEmpty() ? target : parent + QLatin1Char('/') + target;
        const QString where = m_plan.isUpload ? m_plan.sourceOf(file) : m_into.path() + QLatin1Char('/') + written;
        m_rows[i] = m_job->files()->add(m_plan.isUpload, target, where);
    }
    return m_rows.at(i);
}

QCoro::Task<> FolderJobRunner::runFile(qsizetype i)
{
    QPointer<FolderJobRunner> self(this);
    const FolderPlan::File file = m_plan.files.at(i);
    const QString relative = m_plan.relativeOf(file);
    const QString source = m_plan.sourceOf(file);
    const QString parent = parentPart(relative);
    const qsizetype parentIndex = m_folderIndex.value(parent, -1);
    TransferControl *row = rowOf(i);
    TransferListModel *rows = m_job->files();
    // Marked Failed rather than left NotRun, so the file counts as failed now, and the next run
    // tries it again after makeFolders() has retried the folder.
    if (parentIndex >= 0 && m_folderState.at(parentIndex) != State::Done) {
        rows->setPhase(row, TransferListModel::Phase::Failed, folderFailed);
        m_fileState[i] = State::Failed;
        co_return;
    }
    TransferOutcome outcome = TransferOutcome::Failed;
    if (m_plan.isUpload) {
        // Only the file planned is sent: opened on a worker from the held
        // folders down, it must still be the very entry the walk found.
        QCoro::Task<OpenedFile> opening = openedFile(i);
        const OpenedFile opened = co_await std::move(opening);
        if (!self)
            co_return;
        if (!opened.file) {
            writeConsoleLine(QStringLiteral("Yükleme hatası: ") + opened.error);
            rows->setPhase(row, TransferListModel::Phase::Failed, opened.reason());
            m_fileState[i] = State::Failed;
            co_return;
        }
        // Named first: GCC 12 frees some temporaries of a co_await expression twice.
        const PickedFile picked{source, m_plan.targetNameOf(i), opened.file};
        const QString into = storePath(parent);
        outcome = co_await m_queue->upload(into, picked, rows, row);
    } else {
        const SaveFolder inside(m_plan.local->reach(parent));
        // Replacing needs both the answer and a conflict found at planning, and then covers only
        // the entry seen there. A file kept under a free name has its conflict flag cleared, so it
        // never replaces anything.
        const ReplaceRule rule = file.conflict && m_replace ? ReplaceRule::only(file.seen) : ReplaceRule::nothing();
        const SaveTarget target = inside.target(m_plan.targetNameOf(i));
        outcome = co_await m_queue->download(source, target, rule, keepWhatIsThere, rows, row);
    }
    if (!self)
        co_return;
    switch (outcome) {
    case TransferOutcome::Done:
        m_fileState[i] = State::Done;
        ++m_doneNow;
        break;
    case TransferOutcome::Failed:
        m_fileState[i] = State::Failed;
        break;
    case TransferOutcome::Cancelled:
        m_fileState[i] = State::Cancelled;
        break;
    }
}

// The states cover every run so far, doneNow only the latest. If 7 of 10 files succeed and 3 fail,
// and a second run finishes 2 of those, this gives done 9, failed 1 and doneNow 2.
FolderJobRunner::Counts FolderJobRunner::counts() const
{
    Counts counts;
    for (const State state : m_fileState) {
        switch (state) {
        case State::Done:
            ++counts.done;
            break;
        case State::Failed:
            ++counts.failed;
            break;
        case State::NotRun:
        case State::Cancelled:
            ++counts.cancelled;
            break;
        }
    }
    counts.doneNow = m_doneNow;
    return counts;
}
