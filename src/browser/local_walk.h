#pragma once

#include "folder_plan.h"

#include <QStringList>

#include <atomic>

/// A local folder walked for an upload, on a worker thread: the folders
/// (empty ones too) and files of each root, with sizes. A link is never
/// followed or uploaded, and a name the store can't take is never changed:
/// both are listed as unusable, with what lies below them left out.
namespace LocalWalk {

struct Result {
    FolderPlan plan; ///< relative paths start with each root's own name
    QString failure; ///< a message when a folder could not be read; empty otherwise
    bool cancelled = false;
};

/// Walks `roots` (local folders or files). Stops soon after `stop` turns
/// true, and with a failure past `maxEntries` entries.
Result walk(const QStringList &roots, const std::atomic<bool> &stop, qsizetype maxEntries = 2'000'000);

/// True when the store takes `name` as a new name (its own rule).
bool isStoreName(const QString &name);

} // namespace LocalWalk
