#pragma once

#include "store_entry.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

/// Lists a store folder and every folder below it, a few listings at a time,
/// off the user-interface thread's critical path (each answer is read on a
/// worker). Bounded whatever the store answers: a tree too deep or too large
/// ends the walk as failed. Cancel stops it at once.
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
};
