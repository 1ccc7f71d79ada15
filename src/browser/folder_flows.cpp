// The screen's folder jobs: a local folder uploaded with its tree, and a
// selection or a store folder downloaded with its tree. Each is planned
// first, asked about once, run as one job and reported once.

#include "file_manager_screen_state.h"

#include "download_target.h"
#include "folder_job_runner.h"
#include "local_walk.h"
#include "store_walk.h"
#include "transfer_job.h"
#include "visible_name.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <memory>

using namespace FolderPlanTexts;

namespace {

const QString listingFailed = QStringLiteral("Klasör listelenemedi.");

// A name a download may write here: plain under this system's rules, and
// shown as it is.
bool isLocalName(const QString &name)
{
    return isPlainLocalFileName(name) && !names::containsHiddenCharacter(name.toStdString());
}

// Which planned files a download would find already there, looked at from
// the folder chosen down without following a link or making anything. The
// folders met are held for the job from here on.
FolderPlan findLocally(SaveFolder into, FolderPlan plan)
{
    plan.local = std::make_shared<HeldFolders>(into.folder());
    for (FolderPlan::File &file : plan.files) {
        const QString relative = plan.relativeOf(file);
        const LocalFolder folder = plan.local->holderOf(relative);
        if (!folder.isOpen())
            continue; // not there yet: nothing in it either
        if (const std::optional<LocalEntry> there = folder.entry(lastPart(relative))) {
            file.conflict = true;
            file.seen = there->id;
        }
    }
    plan.findFreeNames([&plan](const QString &folder, const QString &name) {
        const LocalFolder there = plan.local->holderOf(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
        return there.isOpen() && there.entry(name).has_value();
    });
    return plan;
}

} // namespace

void FileManagerScreenState::_showJob(TransferJob *job)
{
    // The transfers panel shows it from its planning on, and keeps it.
    _transfers.model()->addJob(job);
}

void FileManagerScreenState::_dropJob(TransferJob *job)
{
    // Nothing of it ran: its row goes with it (the message says why).
    job->setStage(TransferJob::Stage::Ended);
    _transfers.model()->dismissJob(job);
}

QCoro::Task<> FileManagerScreenState::_uploadFolder()
{
    QPointer<FileManagerScreenState> self(this);
    const std::optional<QString> folder = co_await _chooseFolder(/*toUpload=*/true);
    if (!self || !folder)
        co_return;
    const QStringList roots{*folder};
    co_await _uploadTree(roots);
}

QCoro::Task<> FileManagerScreenState::_uploadTree(QStringList roots)
{
    QPointer<FileManagerScreenState> self(this);
    const QString target = _currentPath; // the folder on show when it was asked for
    const QString name = roots.size() == 1 ? QFileInfo(roots.first()).fileName() : itemsName(int(roots.size()));
    auto *job = new TransferJob(true, name);
    _showJob(job);
    QPointer<TransferJob> alive(job);

    // Walked on a worker: a folder of 100k files must not hold up the window.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    connect(job, &TransferJob::cancelRequested, job, [stop] { *stop = true; });
    // (Temporaries are kept out of co_await expressions: GCC 12 frees some of them twice.)
    QFuture<LocalWalk::Result> walking = QtConcurrent::run([roots, stop] { return LocalWalk::walk(roots, *stop); });
    LocalWalk::Result walked = co_await walking;
    if (!self || !alive)
        co_return;
    if (walked.cancelled || job->isCancelled()) {
        _showSnackBar(QStringLiteral("Yükleme iptal edildi."));
        _dropJob(job);
        co_return;
    }
    if (!walked.failure.isEmpty()) {
        _showSnackBar(walked.failure);
        _dropJob(job);
        co_return;
    }
    FolderPlan plan = std::move(walked.plan);
    plan.name = name;
    plan.isUpload = true;
    const bool listed = co_await _findOnStore(target, &plan, job);
    if (!self || !alive)
        co_return;
    if (job->isCancelled() || !listed) {
        _showSnackBar(job->isCancelled() ? QStringLiteral("Yükleme iptal edildi.") : listingFailed);
        _dropJob(job);
        co_return;
    }

    const std::optional<PlanAnswer> answer = co_await _confirmPlan(job, &plan);
    if (!self || !answer)
        co_return;
    auto *runner = new FolderJobRunner(job, &_transfers, std::move(plan), target);
    co_await _startJob(runner, true);
}

QCoro::Task<bool> FileManagerScreenState::_findOnStore(QString target, FolderPlan *plan, TransferJob *job)
{
    QPointer<TransferJob> alive(job);
    // Only the store folders the plan would make are listed: what else the
    // target holds does not matter to this job.
    QHash<QString, qsizetype> folders;
    for (qsizetype i = 0; i < plan->folders.size(); ++i)
        folders.insert(plan->folders.at(i).relative, i);
    QHash<QString, qsizetype> files;
    for (qsizetype i = 0; i < plan->files.size(); ++i)
        files.insert(plan->relativeOf(plan->files.at(i)), i);

    QHash<QString, QSet<QString>> listed; // each store folder's names, for the free names
    std::deque<QString> pending{QString()};
    while (!pending.empty()) {
        const QString relative = pending.front();
        pending.pop_front();
        const QString path = relative.isEmpty() ? target
            : target.isEmpty()                  ? relative
                                                : target + QLatin1Char('/') + relative;
        const std::optional<Listing> listing = co_await ApiService::listFiles(path);
        if (!alive || job->isCancelled())
            co_return false;
        if (!listing || !listing->succeeded || !listing->hasData)
            co_return false;
        const auto child = [&relative](const QString &name) {
            return relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        };
        QSet<QString> &names = listed[relative];
        for (qsizetype row = 0; row < listing->folders.size(); ++row)
            names.insert(listing->folders.name(row));
        for (qsizetype row = 0; row < listing->files.size(); ++row)
            names.insert(listing->files.name(row));
        for (qsizetype row = 0; row < listing->folders.size(); ++row) {
            const QString found = child(listing->folders.name(row));
            if (const auto it = folders.constFind(found); it != folders.cend()) {
                plan->folders[*it].exists = true;
                pending.push_back(found);
            }
        }
        for (qsizetype row = 0; row < listing->files.size(); ++row) {
            if (const auto it = files.constFind(child(listing->files.name(row))); it != files.cend())
                plan->files[*it].conflict = true;
        }
    }
    plan->findFreeNames(
        [&listed](const QString &folder, const QString &name) { return listed.value(folder).contains(name); });
    co_return true;
}

QCoro::Task<FileManagerScreenState::PlanAnswer> FileManagerScreenState::_askPlan(FolderPlan plan)
{
    auto *request = new PromptRequest;
    request->message = describe(plan);
    QPointer<PromptRequest> asked(request);
    const bool conflicts = plan.conflicts() > 0;
    if (conflicts) {
        // One question for the whole job, never one per file.
        request->acceptLabel = QStringLiteral("Değiştir");
        request->alternativeLabel = QStringLiteral("Atla");
        request->keepBothLabel = QStringLiteral("İkisini de sakla");
    } else {
        request->acceptLabel = plan.isUpload ? QStringLiteral("Yükle") : QStringLiteral("İndir");
    }
    const std::optional<QString> yes = co_await _ask(request);
    if (yes)
        co_return conflicts ? PlanAnswer::Replace : PlanAnswer::Start;
    // The request goes later, once this turn of the event loop is over.
    if (asked && asked->isKeepBoth() && !_closing)
        co_return PlanAnswer::KeepBoth;
    co_return asked && asked->isAlternative() && !_closing ? PlanAnswer::Skip : PlanAnswer::Cancel;
}

QCoro::Task<std::optional<FileManagerScreenState::PlanAnswer>> FileManagerScreenState::_confirmPlan(
    TransferJob *job, FolderPlan *plan)
{
    QPointer<FileManagerScreenState> self(this);
    QPointer<TransferJob> alive(job);
    const FolderPlan asked = *plan;
    const PlanAnswer answer = co_await _askPlan(asked);
    if (!self || !alive)
        co_return std::nullopt;
    if (answer == PlanAnswer::Cancel || job->isCancelled()) {
        _dropJob(job);
        co_return std::nullopt;
    }
    if (answer == PlanAnswer::Skip)
        plan->dropConflicts();
    else if (answer == PlanAnswer::KeepBoth)
        plan->keepBoth();
    job->setTotals(int(plan->files.size()), plan->bytes());
    co_return answer;
}

QCoro::Task<> FileManagerScreenState::_runJob(FolderJobRunner *runner, bool isUpload)
{
    QPointer<FileManagerScreenState> self(this);
    QPointer<FolderJobRunner> alive(runner);
    const FolderJobRunner::Counts counts = co_await runner->run();
    if (!self || !alive)
        co_return;
    _showSnackBar(summary(isUpload, counts.done, counts.failed, counts.cancelled, runner->skipped()));
    if (isUpload && counts.doneNow > 0)
        _loadFiles(); // once for the whole job
}

QCoro::Task<> FileManagerScreenState::_startJob(FolderJobRunner *runner, bool isUpload)
{
    // Only a person's act starts the failed files again, never the job itself.
    connect(runner->job(), &TransferJob::retryRequested, runner, [this, runner, isUpload] {
        if (!runner->isRunning())
            _runJob(runner, isUpload);
    });
    return _runJob(runner, isUpload);
}

QCoro::Task<> FileManagerScreenState::_downloadEntries(QList<StoreEntry> entries)
{
    if (entries.isEmpty())
        co_return;
    if (entries.size() == 1 && !entries.first().isFolder) {
        co_await _downloadFile(entries.first().path, entries.first().name);
        co_return;
    }
    QPointer<FileManagerScreenState> self(this);
    const std::optional<QString> chosen = co_await _chooseFolder(/*toUpload=*/false);
    if (!self || !chosen)
        co_return;
    // Held from here on: every folder and file of the job is made from it.
    SaveFolder into = SaveFolder::open(*chosen);
    if (!into.isOpen()) {
        _showSnackBar(QStringLiteral("Klasör açılamadı: ") + shownLocalPath(*chosen));
        co_return;
    }

    const QString name = entries.size() == 1 ? entries.first().name : itemsName(int(entries.size()));
    auto *job = new TransferJob(false, name);
    _showJob(job);
    QPointer<TransferJob> alive(job);

    FolderPlan plan;
    plan.name = name;
    plan.isUpload = false;
    // The name as the store has it, unchanged, or not at all.
    const auto usable = [&](const QString &relative, const QString &entryName) {
        if (lastPart(relative) == entryName && isLocalName(entryName))
            return true;
        plan.addUnusable(relative, false);
        return false;
    };
    for (const StoreEntry &entry : std::as_const(entries)) {
        if (!entry.isFolder) {
            if (usable(entry.name, entry.name))
                plan.files.append({entry.path, entry.name, entry.size, false, {}});
            continue;
        }
        if (!usable(entry.name, entry.name))
            continue;
        StoreWalk walk;
        connect(job, &TransferJob::cancelRequested, &walk, &StoreWalk::cancel);
        const QString walked = entry.path;
        std::optional<StoreTree> tree = co_await walk.run(walked);
        if (!self || !alive)
            co_return;
        if (job->isCancelled() || !tree) {
            // The walk's own words say what was wrong ("'Arşiv' içinde 64 düzeyden derin klasörler var.").
            const QString why = walk.failure().isEmpty() ? listingFailed : walk.failure();
            _showSnackBar(job->isCancelled() ? QStringLiteral("İndirme iptal edildi.") : why);
            _dropJob(job);
            co_return;
        }
        if (!plan.addStoreTree(entry.name, std::make_shared<const StoreTree>(std::move(*tree)), isLocalName)) {
            _showSnackBar(QStringLiteral("'%1' içindeki klasör yolları çok uzun.").arg(visibleName(entry.name)));
            _dropJob(job);
            co_return;
        }
    }
    // Looking at thousands of local names is work for a worker too.
    QFuture<FolderPlan> looking = QtConcurrent::run(findLocally, into, std::move(plan));
    plan = co_await looking;
    if (!self || !alive)
        co_return;
    if (job->isCancelled()) {
        _showSnackBar(QStringLiteral("İndirme iptal edildi."));
        _dropJob(job);
        co_return;
    }

    const std::optional<PlanAnswer> answer = co_await _confirmPlan(job, &plan);
    if (!self || !answer)
        co_return;
    auto *runner
        = new FolderJobRunner(job, &_transfers, std::move(plan), std::move(into), *answer == PlanAnswer::Replace);
    co_await _startJob(runner, false);
}
