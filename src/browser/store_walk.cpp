#include "store_walk.h"

#include "api_service.h"
#include "safe_name.h"
#include "visible_name.h"

#include <QHash>
#include <QTimer>

#include <cmath>
#include <coroutine>

namespace {
constexpr int maxListingsAtOnce = 3;
// Sizes past 2^53 are not exact in the answer's number anyway; capping each
// keeps the sum of a million of them far from overflowing.
constexpr double largestSize = 9007199254740992.0;

qint64 sizeOf(double size)
{
    if (std::isnan(size) || size <= 0)
        return 0;
    return qint64(std::min(size, largestSize));
}

QString shown(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("Ana Dizin") : shortenedName(path);
}

// Why a folder name can't be walked into, in the message's words; empty
// when it can.
QString folderNameProblem(const QString &name)
{
    if (!name.isValidUtf16())
        return QStringLiteral("adı geçerli UTF-8 değil");
    const std::string problem = names::entryNameProblem(name.toStdString());
    if (problem.empty())
        return {};
    if (problem == "is empty")
        return QStringLiteral("adı boş");
    if (problem == "is . or ..")
        return QStringLiteral("adı '.' ya da '..'");
    if (problem == "contains /")
        return QStringLiteral("adında / var");
    if (problem == "contains a NUL byte")
        return QStringLiteral("adında NUL karakteri var");
    if (problem == "is not UTF-8")
        return QStringLiteral("adı geçerli UTF-8 değil");
    return QStringLiteral("adı çok uzun");
}

QString joined(const QString &parent, const QString &name)
{
    return parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
}
} // namespace

/// What the walk and its listings on the wire share: a listing that outlives
/// the walk finds it gone here and drops its answer.
struct StoreWalk::Shared {
    struct Answer {
        qsizetype folder = 0;
        std::optional<Listing> listing;
    };
    QList<Answer> answers; // in the order they arrived
    int inFlight = 0;
    bool dropped = false; // the walk ended: answers still coming are not wanted
    bool gone = false; // the walk object is being deleted
    std::coroutine_handle<> waiting; // run(), while it waits for an answer

    void wake()
    {
        if (std::coroutine_handle<> run = std::exchange(waiting, {}))
            run.resume();
    }

    // Suspends run() until wake().
    struct NextAnswer {
        Shared *shared;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> run) noexcept { shared->waiting = run; }
        void await_resume() const noexcept { }
    };
};

StoreWalk::StoreWalk(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{ }

StoreWalk::~StoreWalk()
{
    m_shared->dropped = true;
    m_shared->gone = true;
    m_shared->wake();
}

void StoreWalk::setLimits(int maxDepth, qint64 maxEntries)
{
    m_maxDepth = maxDepth;
    m_maxEntries = maxEntries;
}

void StoreWalk::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_shared->dropped = true;
    // Not from inside the caller's cancel(): run() ends on the next turn.
    QTimer::singleShot(0, this, [shared = m_shared] { shared->wake(); });
    Q_EMIT cancelRequested();
}

QCoro::Task<> StoreWalk::listOne(std::shared_ptr<Shared> shared, qsizetype folder, QString path)
{
    std::optional<Listing> listing = co_await ApiService::listFiles(path);
    --shared->inFlight;
    if (shared->dropped)
        co_return;
    shared->answers.append({folder, std::move(listing)});
    shared->wake();
}

QCoro::Task<std::optional<StoreTree>> StoreWalk::run(QString path)
{
    const std::shared_ptr<Shared> shared = m_shared;
    struct Folder {
        QString path; // where it is listed
        QString relative;
        int depth = 0;
    };
    QList<Folder> toList{{path, QString(), 0}};
    QHash<qsizetype, Folder> listing; // by the number its listing was started with
    qsizetype started = 0;
    StoreTree tree;

    const auto fail = [&](const QString &why) -> std::optional<StoreTree> {
        m_failure = why;
        shared->dropped = true;
        return std::nullopt;
    };

    for (;;) {
        if (m_cancelled) {
            shared->dropped = true;
            co_return std::nullopt;
        }
        if (shared->answers.isEmpty()) {
            // Answers first, so that a failure among them starts nothing more.
            while (shared->inFlight < maxListingsAtOnce && !toList.isEmpty()) {
                Folder next = toList.takeFirst();
                const QString listPath = next.path;
                listing.insert(started, std::move(next));
                ++shared->inFlight;
                listOne(shared, started++, listPath);
            }
            if (shared->inFlight == 0 && shared->answers.isEmpty())
                break; // nothing left to list
            if (shared->answers.isEmpty())
                co_await Shared::NextAnswer{shared.get()};
            if (shared->gone)
                co_return std::nullopt; // the walk is being deleted: not a member more
            continue;
        }

        Shared::Answer answer = shared->answers.takeFirst();
        const Folder folder = listing.take(answer.folder);
        if (!answer.listing || !answer.listing->succeeded || !answer.listing->hasData)
            co_return fail(QStringLiteral("'%1' listelenemedi.").arg(shown(folder.path)));

        const ListingRows &folders = answer.listing->folders;
        const ListingRows &files = answer.listing->files;
        if (tree.folders.size() + tree.files.size() + folders.size() + files.size() > m_maxEntries) {
            co_return fail(
                QStringLiteral("'%1' içinde %2 öğeden fazlası var.").arg(shown(path), QString::number(m_maxEntries)));
        }
        if (!folders.isEmpty() && folder.depth >= m_maxDepth) {
            co_return fail(QStringLiteral("'%1' içinde %2 düzeyden derin klasörler var.")
                    .arg(shown(path), QString::number(m_maxDepth)));
        }
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString name = folders.name(i);
            const QString relative = joined(folder.relative, name);
            if (const QString problem = folderNameProblem(name); !problem.isEmpty()) {
                co_return fail(QStringLiteral("'%1' klasörüne girilemiyor: %2.")
                        .arg(shortenedName(joined(folder.path, name)), problem));
            }
            tree.folders.append({StoreEntry{folders.path(i), name, true, 0}, relative});
            toList.append({joined(folder.path, name), relative, folder.depth + 1});
        }
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = files.name(i);
            const qint64 size = sizeOf(files.fileSize(i));
            tree.files.append({StoreEntry{files.path(i), name, false, size}, joined(folder.relative, name)});
            tree.bytes += size;
        }
        ++m_foldersListed;
        m_foldersFound = int(tree.folders.size());
        m_filesFound = int(tree.files.size());
        m_bytesFound = tree.bytes;
        Q_EMIT progressed();
    }
    co_return tree;
}
