#pragma once

#include "store_entry.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

/// Lists a store folder and every folder below it, a few listings at a time,
/// off the user-interface thread's critical path (each answer is read on a
/// worker). Bounded whatever the store answers: a tree too deep or too large
/// ends the walk as failed. Cancel stops it at once.
class StoreWalk final : public QObject
{
    Q_OBJECT
public:
    explicit StoreWalk(QObject *parent = nullptr);
    ~StoreWalk() override;

    /// The tree below store folder `path` ("" is the root); no value when a
    /// listing failed (see failure()) or the walk was cancelled.
    QCoro::Task<std::optional<StoreTree>> run(QString path);
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    /// Why the walk failed, in words for a message; empty otherwise.
    QString failure() const { return m_failure; }

    // Progress so far, read at the reader's own pace.
    int foldersListed() const { return m_foldersListed; }
    int filesFound() const { return m_filesFound; }
    qint64 bytesFound() const { return m_bytesFound; }

Q_SIGNALS:
    void cancelRequested();

private:
    bool m_cancelled = false;
    QString m_failure;
    int m_foldersListed = 0;
    int m_filesFound = 0;
    qint64 m_bytesFound = 0;
};
