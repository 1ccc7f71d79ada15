/*
 * Walks a remote folder tree in the order its folders are found and packs the result into a
 * StoreTree. run() starts a few listOne() calls, suspends until one queues its answer and wakes
 * it, then adds that folder's content to the tree; new subfolders take the next numbers and so
 * line up to be listed. Shared is reference counted, so a listing may finish after the walk has
 * ended. StoreTree stores names as bytes in blocks and parents as numbers, and rebuilds names and
 * paths when asked.
 */
#include "store_walk.h"

#include "api_service.h"
#include "safe_name.h"
#include "visible_name.h"

#include <QHash>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <coroutine>
#include <cstring>

namespace {
constexpr int maxListingsAtOnce = 3;

QString shown(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("Ana Dizin") : shortenedName(path);
}

// Why a folder name can't be walked into, in the message's words; empty
// when it can.
QString folderNameProblem(const QString &name)
{
    // Has to come before toStdString(), which would replace a lone surrogate and hide it.
    if (!name.isValidUtf16())
        return QStringLiteral("adı geçerli UTF-8 değil");
    const std::string problem = names::entryNameProblem(name.toStdString());
    if (problem.empty())
        return {};
    // These strings must match entryNameProblem()'s wording exactly; whatever matches none of them
    // is reported as too long.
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

// Whether `path` is joined(parent, name), built or not.
bool isJoined(QStringView path, QStringView parent, QStringView name)
{
    if (parent.isEmpty())
        return path == name;
    // Comparing the sizes first keeps at() in range and stops parent and name from matching
    // overlapping characters: "a/b/c" is 5 = 3 + 1 + 1 for "a/b" and "c".
    return path.size() == parent.size() + 1 + name.size() && path.startsWith(parent)
        && path.at(parent.size()) == u'/' && path.endsWith(name);
}
} // namespace

template<typename T, qsizetype perBlock>
void StoreTree::Blocks<T, perBlock>::append(const T &value)
{
    // A block is begun only when the last one is full, so growing the list never copies the values
    // of earlier blocks.
    if (m_size % perBlock == 0)
        m_blocks.emplace_back();
    std::vector<T> &block = m_blocks.back();
    // The first block grows as a small tree needs; every later one is whole from the start.
    if (block.size() == block.capacity()) {
        // The first block asks for room for 16, 32, 64 values and so on, up to perBlock.
        const qsizetype doubled = std::max<qsizetype>(16, 2 * qsizetype(block.capacity()));
        block.reserve(size_t(m_blocks.size() > 1 ? perBlock : std::min(perBlock, doubled)));
    }
    block.push_back(value);
    ++m_size;
}

template<typename T, qsizetype perBlock>
qint64 StoreTree::Blocks<T, perBlock>::heldBytes() const
{
    // Capacity rather than size is counted, since reserved room takes memory too.
    qint64 held = qint64(m_blocks.capacity() * sizeof(std::vector<T>));
    for (const std::vector<T> &block : m_blocks)
        held += qint64(block.capacity() * sizeof(T));
    return held;
}

void StoreTree::Text::append(const char *data, qsizetype size)
{
    while (size > 0) {
        if (m_blocks.empty() || qsizetype(m_blocks.back().size()) == blockSize)
            m_blocks.emplace_back();
        std::vector<char> &block = m_blocks.back();
        // Text may straddle blocks: with 10 bytes of room left and 25 to write, 10 go here and 15
        // into the next block. read() relies on all blocks but the last being full.
        const qsizetype piece = std::min(size, blockSize - qsizetype(block.size()));
        if (block.size() + size_t(piece) > block.capacity()) {
            const qsizetype wanted = m_blocks.size() > 1 ? blockSize : qsizetype(block.size()) + piece;
            // Doubling keeps many short names from reallocating the first block each time; the cap
            // keeps any block from passing blockSize.
            block.reserve(size_t(std::min(blockSize, std::max(wanted, 2 * qsizetype(block.capacity())))));
        }
        block.insert(block.end(), data, data + piece);
        data += piece;
        size -= piece;
        m_size += piece;
    }
}

QByteArray StoreTree::Text::read(qint64 at, qsizetype size) const
{
    QByteArray bytes(size, Qt::Uninitialized);
    char *out = bytes.data();
    while (size > 0) {
        // The division finds the block because the earlier ones are full. The range is not checked
        // here: it must lie within the text appended so far.
        const std::vector<char> &block = m_blocks[size_t(at / blockSize)];
        const qsizetype offset = qsizetype(at % blockSize);
        const qsizetype piece = std::min(size, blockSize - offset);
        std::memcpy(out, block.data() + offset, size_t(piece));
        out += piece;
        at += piece;
        size -= piece;
    }
    return bytes;
}

qint64 StoreTree::Text::heldBytes() const
{
    qint64 held = qint64(m_blocks.capacity() * sizeof(std::vector<char>));
    for (const std::vector<char> &block : m_blocks)
        held += qint64(block.capacity());
    return held;
}

StoreTree::StoreTree(QString path)
    : m_path(std::move(path))
{ }

qint64 StoreTree::heldBytes() const
{
    // A QString's capacity is in UTF-16 units, hence two bytes each.
    return qint64(sizeof(StoreTree)) + m_path.capacity() * 2 + m_folders.heldBytes() + m_folderText.heldBytes()
        + m_files.heldBytes() + m_fileText.heldBytes() + m_sizes.heldBytes() + m_cachedRelative.capacity() * 2;
}

bool StoreTree::add(
    Nodes &nodes, Text &text, qsizetype parent, const QString &parentPath, const QString &name, const QString &path)
{
    // A usual path can be rebuilt from the names, so only an unusual one is stored.
    const bool usual = isJoined(path, parentPath, name);
    // Latin-1 is a byte a character, no more than any answer spent on one;
    // UTF-8 no more than a UTF-8 answer; a lone surrogate only UTF-16 keeps,
    // and its escape took the answer six bytes.
    const auto isLatin1 = [](const QString &text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
    };
    quint32 form = 0;
    // One form covers both name and path, as the node has a single set of flags. "ç" still fits
    // Latin-1, while "ş" moves both to UTF-8.
    if (isLatin1(name) && (usual || isLatin1(path)))
        form = latin1Text;
    else if (!name.isValidUtf16() || (!usual && !path.isValidUtf16()))
        form = utf16Text;
    const auto bytesOf = [form](const QString &text) {
        if (form == latin1Text)
            return text.toLatin1();
        if (form == utf16Text)
            return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return text.toUtf8();
    };
    const QByteArray nameBytes = bytesOf(name);
    // The length shares its 32 bits with the flags. Refusing before anything is appended leaves
    // the tree as it was.
    if (nameBytes.size() > qsizetype(nameSizeMask))
        return false;
    Node node;
    node.textAt = text.size();
    node.parent = qint32(parent);
    node.sizeAndFlags = quint32(nameBytes.size()) | (usual ? 0 : pathKept) | form;
    text.append(nameBytes.constData(), nameBytes.size());
    if (!usual) {
        // The path follows the name directly and its length is not recorded; item() works it out
        // from where the next node's text starts.
        const QByteArray pathBytes = bytesOf(path);
        text.append(pathBytes.constData(), pathBytes.size());
    }
    nodes.append(node);
    return true;
}

bool StoreTree::addFolder(qsizetype parent, const QString &parentPath, const QString &name, const QString &path)
{
    return add(m_folders, m_folderText, parent, parentPath, name, path);
}

bool StoreTree::addFile(
    qsizetype parent, const QString &parentPath, const QString &name, const QString &path, qint64 size)
{
    if (!add(m_files, m_fileText, parent, parentPath, name, path))
        return false;
    // Appended only after the node went in, so that a size and its file keep the same index.
    m_sizes.append(size);
    m_bytes.add(size);
    return true;
}

StoreTree::Item StoreTree::item(const Nodes &nodes, const Text &text, qsizetype index, bool isFolder) const
{
    const Node &node = nodes.at(index);
    // With a name of 5 bytes at 100 and the next node's text at 112, a kept path is the 7 bytes
    // from 105. This needs nodes and text to be appended in the same order.
    const qint64 end = index + 1 < nodes.size() ? nodes.at(index + 1).textAt : text.size();
    const qsizetype nameSize = qsizetype(node.sizeAndFlags & nameSizeMask);
    const auto decode = [&](qint64 at, qsizetype size) { return decoded(text.read(at, size), node.sizeAndFlags); };
    Item item;
    item.entry.name = decode(node.textAt, nameSize);
    item.entry.isFolder = isFolder;
    // Built from the names even when the entry has a kept path of its own.
    item.relative = joined(relative(node.parent), item.entry.name);
    item.entry.path = node.sizeAndFlags & pathKept
        ? decode(node.textAt + nameSize, qsizetype(end - node.textAt) - nameSize)
        : joined(m_path, item.relative);
    return item;
}

QString StoreTree::decoded(const QByteArray &bytes, quint32 flags)
{
    if (flags & latin1Text)
        return QString::fromLatin1(bytes);
    if (flags & utf16Text) {
        QString text(bytes.size() / 2, Qt::Uninitialized);
        std::memcpy(text.data(), bytes.constData(), size_t(text.size()) * 2);
        return text;
    }
    return QString::fromUtf8(bytes);
}

StoreTree::Item StoreTree::folder(qsizetype index) const
{
    return item(m_folders, m_folderText, index, true);
}

StoreTree::Item StoreTree::file(qsizetype index) const
{
    Item found = item(m_files, m_fileText, index, false);
    found.entry.size = m_sizes.at(index);
    return found;
}

QString StoreTree::relative(qsizetype folder) const
{
    if (folder < 0)
        return {};
    // Files of one folder are added together, so reading them in order climbs the chain once per
    // folder. The cache is written by const methods: one tree must not be read from two threads at
    // once.
    if (folder == m_cachedFolder)
        return m_cachedRelative;
    QVarLengthArray<qsizetype, 72> chain;
    // Climbs from the folder to the root, whose number is negative. A parent is added before its
    // children, so the numbers fall and the loop ends.
    for (qsizetype at = folder; at >= 0; at = m_folders.at(at).parent)
        chain.append(at);
    QString out;
    // Goes backwards to put the topmost name first: a chain of 5, 2 gives the name of 2, a slash,
    // then the name of 5.
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        const Node &node = m_folders.at(chain[i]);
        const QString name
            = decoded(m_folderText.read(node.textAt, qsizetype(node.sizeAndFlags & nameSizeMask)), node.sizeAndFlags);
        out = i == chain.size() - 1 ? name : out + QLatin1Char('/') + name;
    }
    m_cachedFolder = folder;
    m_cachedRelative = out;
    return out;
}

QString StoreTree::listingPath(qsizetype index) const
{
    // A negative index is the walk's root. Kept paths play no part: listings are asked for by
    // joined names.
    return index < 0 ? m_path : joined(m_path, relative(index));
}

int StoreTree::depth(qsizetype index) const
{
    // The root is at 0 and its direct subfolders at 1.
    int levels = 0;
    for (qsizetype at = index; at >= 0; at = m_folders.at(at).parent)
        ++levels;
    return levels;
}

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
        // The handle is cleared before resuming, because run() may suspend again inside resume()
        // and store a new one. With nobody waiting this does nothing.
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
    // Both flags are set first because wake() continues run() right here, inside the destructor,
    // and run() must find them.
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
    // From here on only shared is used, never a member: the walk may be deleted before the answer
    // comes.
    std::optional<Listing> listing = co_await ApiService::listFiles(path);
    --shared->inFlight;
    if (shared->dropped)
        co_return;
    shared->answers.append({folder, std::move(listing)});
    // Comes after the append, since run() continues inside this call and looks for the answer at
    // once.
    shared->wake();
}

QCoro::Task<std::optional<StoreTree>> StoreWalk::run(QString path)
{
    // An own reference, still valid when the walk's m_shared is destroyed.
    const std::shared_ptr<Shared> shared = m_shared;
    StoreTree tree(path);
    // Folders are listed in the order they were found, which is their
    // number: what is left to list is the numbers from here on.
    qsizetype nextFolder = -1;
    QHash<qsizetype, QString> listing; // where each listing on the wire lists, by folder number

    const auto fail = [&](const QString &why) -> std::optional<StoreTree> {
        m_failure = why;
        // Listings still on the wire will discard their answers.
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
            while (shared->inFlight < maxListingsAtOnce && nextFolder < tree.folderCount()) {
                // The first round lists number -1, the root, which is below a folder count of 0.
                // If the root has two subfolders, 0 and 1 follow.
                const QString listPath = tree.listingPath(nextFolder);
                listing.insert(nextFolder, listPath);
                ++shared->inFlight;
                listOne(shared, nextFolder++, listPath);
            }
            // A listing may complete without suspending, so answers can be queued although nothing
            // is in flight.
            if (shared->inFlight == 0 && shared->answers.isEmpty())
                break; // nothing left to list
            // Waits only on an empty queue: an answer already there has spent its wake(), and
            // nothing else might resume the walk.
            if (shared->answers.isEmpty())
                co_await Shared::NextAnswer{shared.get()};
            if (shared->gone)
                co_return std::nullopt; // the walk is being deleted: not a member more
            continue;
        }

        Shared::Answer answer = shared->answers.takeFirst();
        const QString folderPath = listing.take(answer.folder);
        if (!answer.listing || !answer.listing->succeeded || !answer.listing->hasData)
            co_return fail(QStringLiteral("'%1' listelenemedi.").arg(shown(folderPath)));

        const ListingRows &folders = answer.listing->folders;
        const ListingRows &files = answer.listing->files;
        // Tested before adding, so the tree stays within the limit. With a limit of 100 and 90
        // held, a listing of 10 passes and one of 11 fails.
        if (tree.folderCount() + tree.fileCount() + folders.size() + files.size() > m_maxEntries) {
            co_return fail(
                QStringLiteral("'%1' içinde %2 öğeden fazlası var.").arg(shown(path), QString::number(m_maxEntries)));
        }
        // With a limit of 2, folders at levels 1 and 2 are accepted, and a level 2 folder that has
        // subfolders fails the walk.
        if (!folders.isEmpty() && tree.depth(answer.folder) >= m_maxDepth) {
            co_return fail(QStringLiteral("'%1' içinde %2 düzeyden derin klasörler var.")
                    .arg(shown(path), QString::number(m_maxDepth)));
        }
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString name = folders.name(i);
            // A folder's name becomes part of the next path to list. File names are not checked,
            // as they are only recorded.
            if (const QString problem = folderNameProblem(name); !problem.isEmpty()) {
                co_return fail(QStringLiteral("'%1' klasörüne girilemiyor: %2.")
                        .arg(shortenedName(joined(folderPath, name)), problem));
            }
            if (!tree.addFolder(answer.folder, folderPath, name, folders.path(i)))
                co_return fail(QStringLiteral("'%1' listelenemedi.").arg(shown(folderPath)));
        }
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (!tree.addFile(answer.folder, folderPath, files.name(i), files.path(i), wholeBytes(files.fileSize(i))))
                co_return fail(QStringLiteral("'%1' listelenemedi.").arg(shown(folderPath)));
        }
        // The figures are updated together before the signal, so a listener sees them agree. If it
        // calls cancel(), the top of the loop notices.
        ++m_foldersListed;
        m_foldersFound = int(tree.folderCount());
        m_filesFound = int(tree.fileCount());
        m_bytesFound = tree.bytes();
        m_heldBytes = tree.heldBytes();
        Q_EMIT progressed();
    }
    co_return tree;
}
