#pragma once

#include "local_folder.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <list>

/// A folder job's local folders, by their "/"-joined path relative to the
/// job's top: each reached once from its parent and remembered with its
/// identity, so a folder swapped for a link or for another folder after it
/// was first seen is never entered. Only the folders used last stay open
/// (a tree of any size costs a few descriptors); one closed meanwhile is
/// reached again from its parent and must still be the same folder.
/// Safe to use from several threads.
class HeldFolders
{
public:
    static constexpr int heldAtMost = 64;

    /// The folders under `top`, which is "" itself.
    explicit HeldFolders(LocalFolder top);
    /// The folders of items picked in different places: each top-level
    /// entry is added with addTop().
    HeldFolders() = default;

    /// A top-level entry `name` (a folder or a file) found in `parent`.
    void addTop(const QString &name, const LocalFolder &parent, EntryId id);
    /// The folder `relative` must be `id` when it is reached.
    void expect(const QString &relative, EntryId id);

    /// The folder `relative`, made first when `create` and missing.
    LocalFolder reach(const QString &relative, bool create = false);
    /// The folder that holds the entry `relative`.
    LocalFolder holderOf(const QString &relative, bool create = false);
    /// The shown local path of the entry `relative`.
    QString pathOf(const QString &relative) const;

private:
    struct Node {
        EntryId id;
        LocalFolder held; // open while among the last used
        std::list<QString>::iterator used;
        bool inUse = false;
    };
    LocalFolder reachLocked(const QString &relative, bool create);
    LocalFolder holderLocked(const QString &relative, bool create);
    void remember(const QString &relative, const LocalFolder &folder);

    mutable QMutex m_mutex;
    LocalFolder m_top; // open when the job has one top folder
    QHash<QString, LocalFolder> m_topParents; // else: a top-level entry's folder
    QHash<QString, Node> m_nodes;
    std::list<QString> m_used; // most recent first
    int m_held = 0;
};
