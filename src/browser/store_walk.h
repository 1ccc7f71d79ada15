#pragma once

#include "byte_sum.h"
#include "store_entry.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

/// A store folder and everything below it, as found by StoreWalk. Kept
/// small whatever the store sends: a folder or file is its parent folder's
/// number and its name, plus its "path" only where the store sent another
/// than the one it is listed at; paths are built when asked for. Text is
/// kept in the smallest form that holds it exactly (Latin-1, UTF-8, else
/// UTF-16), so it takes no more bytes than the answer spent on it, in
/// whichever charset the answer came (see heldBytes()).
class StoreTree
{
public:
    struct Item {
        StoreEntry entry;
        QString relative; ///< names from the walked folder down, joined with "/"
    };

    /// The tree below store folder `path` ("" is the root), empty.
    explicit StoreTree(QString path = {});

    /// Folders are numbered top-down: a folder comes before anything inside
    /// it; -1 stands for the walked folder itself.
    qsizetype folderCount() const { return m_folders.size(); }
    qsizetype fileCount() const { return m_files.size(); }
    Item folder(qsizetype index) const;
    Item file(qsizetype index) const;
    /// The files' sizes added up, at most INT64_MAX.
    qint64 bytes() const { return m_bytes.saturated(); }

    /// Where folder `index` is listed: the walked path + "/" + its relative path.
    QString listingPath(qsizetype index) const;
    /// Levels below the walked folder (its sub-folders are at 1).
    int depth(qsizetype index) const;
    /// The folder a folder or file is in; -1 for the walked folder.
    qsizetype folderParent(qsizetype index) const { return m_folders.at(index).parent; }
    qsizetype fileParent(qsizetype index) const { return m_files.at(index).parent; }

    /// Adds an entry of folder `parent`, which is listed at `parentPath`;
    /// `size` only for files. False when the names are too long to keep
    /// (past what any listing answer can hold).
    bool addFolder(qsizetype parent, const QString &parentPath, const QString &name, const QString &path);
    bool addFile(qsizetype parent, const QString &parentPath, const QString &name, const QString &path, qint64 size);

    /// The bytes its own storage takes (reserved, not only used).
    qint64 heldBytes() const;

private:
    /// Blocks rather than one growing array: what is reserved and not used
    /// is one block at most, never as much again as what is used (the first
    /// block grows with a small tree; every later one is whole at once).
    template<typename T, qsizetype perBlock>
    class Blocks
    {
    public:
        qsizetype size() const { return m_size; }
        const T &at(qsizetype index) const { return m_blocks[size_t(index / perBlock)][size_t(index % perBlock)]; }
        void append(const T &value);
        qint64 heldBytes() const;

    private:
        std::vector<std::vector<T>> m_blocks;
        qsizetype m_size = 0;
    };
    /// Text in blocks too; one name or path may go across two.
    class Text
    {
    public:
        qint64 size() const { return m_size; }
        void append(const char *data, qsizetype size);
        QByteArray read(qint64 at, qsizetype size) const;
        qint64 heldBytes() const;

    private:
        static constexpr qsizetype blockSize = 16 * 1024;
        std::vector<std::vector<char>> m_blocks;
        qint64 m_size = 0;
    };

    struct Node {
        qint64 textAt = 0; ///< its name, then its path when kept
        qint32 parent = -1;
        quint32 sizeAndFlags = 0; ///< the name's bytes, and the flags below
    };
    static constexpr quint32 pathKept = 1u << 31; ///< the store sent another path than the listed one
    /// How name and path are kept: UTF-8 unless one of these is set.
    static constexpr quint32 latin1Text = 1u << 30; ///< every character is U+00FF or below
    static constexpr quint32 utf16Text = 1u << 29; ///< a lone surrogate, which UTF-8 can't carry
    static constexpr quint32 nameSizeMask = utf16Text - 1;
    static QString decoded(const QByteArray &bytes, quint32 flags);

    using Nodes = Blocks<Node, 1024>;
    bool add(Nodes &nodes, Text &text, qsizetype parent, const QString &parentPath, const QString &name,
        const QString &path);
    Item item(const Nodes &nodes, const Text &text, qsizetype index, bool isFolder) const;
    QString relative(qsizetype folder) const;

    QString m_path;
    Nodes m_folders;
    Text m_folderText;
    Nodes m_files;
    Text m_fileText;
    Blocks<qint64, 1024> m_sizes;
    ByteSum m_bytes;
    // Files of one folder come one after another: its relative path is built once for them.
    mutable qsizetype m_cachedFolder = -2;
    mutable QString m_cachedRelative;
};

/// Lists a store folder and every folder below it, a few listings at a time,
/// off the user-interface thread's critical path (each answer is read on a
/// worker). Bounded whatever the store answers: a tree too deep or too large
/// ends the walk as failed, and what it keeps of the tree takes no more
/// bytes than the listings did, but for a few blocks reserved ahead
/// (StoreTree). Cancel stops it at once.
///
/// Child folders are listed at the parent's listing path + "/" + name (the
/// way the screen enters a folder), never at a "path" the store sent. A
/// folder entry whose name can't be one entry of a folder ("", ".", "..",
/// "/", NUL, not UTF-8) is not walked into: it fails the walk, naming it, so
/// nothing below it is silently left out. File names are passed on as sent;
/// the caller checks them against the rule of the side they go to.
///
/// One run per walk. The walk may be deleted while run() waits: run() then
/// ends at once with no value (the awaiting coroutine resumes inside the
/// destructor, so it must not touch what owns the walk without a guard).
/// Listings still on the wire finish on their own and are dropped.
class StoreWalk final : public QObject
{
    Q_OBJECT
public:
    explicit StoreWalk(QObject *parent = nullptr);
    ~StoreWalk() override;

    /// The tree below store folder `path` ("" is the root); no value when a
    /// listing failed (see failure()) or the walk was cancelled.
    QCoro::Task<std::optional<StoreTree>> run(QString path);
    /// No listing starts after this; run() ends with no value on the event
    /// loop's next turn.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    /// Why the walk failed, in words for a message; empty otherwise.
    QString failure() const { return m_failure; }

    /// Levels below the walked folder (its sub-folders are level 1) and
    /// entries found in all, beyond which the walk fails; set before run().
    void setLimits(int maxDepth, qint64 maxEntries);
    static constexpr int defaultMaxDepth = 64;
    static constexpr qint64 defaultMaxEntries = 1'000'000;

    /// What the walk's own tree holds so far (StoreTree::heldBytes()).
    qint64 heldBytes() const { return m_heldBytes; }

    // Progress so far, read at the reader's own pace.
    int foldersListed() const { return m_foldersListed; }
    int foldersFound() const { return m_foldersFound; }
    int filesFound() const { return m_filesFound; }
    qint64 bytesFound() const { return m_bytesFound; }

Q_SIGNALS:
    void cancelRequested();
    /// A listing was added to the counters.
    void progressed();

private:
    struct Shared;
    // Runs detached: it keeps the shared part alive, never the walk.
    static QCoro::Task<> listOne(std::shared_ptr<Shared> shared, qsizetype folder, QString path);

    std::shared_ptr<Shared> m_shared;
    bool m_cancelled = false;
    QString m_failure;
    int m_maxDepth = defaultMaxDepth;
    qint64 m_maxEntries = defaultMaxEntries;
    int m_foldersListed = 0;
    int m_foldersFound = 0;
    int m_filesFound = 0;
    qint64 m_bytesFound = 0;
    qint64 m_heldBytes = 0;
};
