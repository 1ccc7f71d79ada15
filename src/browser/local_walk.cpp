#include "local_walk.h"

#include "safe_name.h"

#include <QFileInfo>

#include <deque>

namespace LocalWalk {

bool isStoreName(const QString &name)
{
    // The store's rule for new names: Windows' rules, and its own disk's.
    if (!name.isValidUtf16())
        return false;
    const std::string utf8 = name.toStdString();
    return names::isPlainName(utf8, names::Rules::Windows) && names::isPlainName(utf8, names::Rules::Posix);
}

namespace {

// Every folder is read through the job's held folders, from the folder of
// each root down, and every entry is seen as itself: what the walk plans is
// exactly what the job will later find, or the job refuses it.
struct Walker {
    const std::atomic<bool> &stop;
    qsizetype maxEntries;
    Result result{};
    std::shared_ptr<HeldFolders> folders = std::make_shared<HeldFolders>();
    std::deque<QString> pending{}; // relative paths of folders to read
    qsizetype entries = 0;

    // One entry found: false once the walk must end.
    bool take(const LocalEntry &entry, const QString &relative, const QString &local)
    {
        if (++entries > maxEntries) {
            result.failure = QStringLiteral("Klasörde çok fazla öğe var.");
            return false;
        }
        if (entry.kind == EntryKind::Link) {
            result.plan.addUnusable(relative, true);
        } else if (!isStoreName(entry.name)) {
            result.plan.addUnusable(relative, false);
        } else if (entry.kind == EntryKind::Folder) {
            result.plan.folders.append({relative, false});
            folders->expect(relative, entry.id);
            pending.push_back(relative);
        } else if (entry.kind == EntryKind::File) {
            result.plan.files.append({local, relative, entry.size, false, entry.id});
        } else {
            result.plan.addUnusable(relative, false); // a device, a pipe: nothing to upload
        }
        return true;
    }

    bool readFolder(const QString &relative)
    {
        const LocalFolder folder = folders->reach(relative);
        const QString local = folders->pathOf(relative);
        QString error;
        bool ended = false;
        const bool read = folder.list(
            [&](const LocalEntry &entry) {
                if (stop.load(std::memory_order_relaxed)) {
                    result.cancelled = true;
                    ended = true;
                    return false;
                }
                if (!take(entry, relative + QLatin1Char('/') + entry.name, local + QLatin1Char('/') + entry.name)) {
                    ended = true;
                    return false;
                }
                return true;
            },
            &error);
        if (ended)
            return false;
        if (!read) {
            result.failure = QStringLiteral("Klasör okunamadı: ") + local;
            return false;
        }
        return true;
    }
};

} // namespace

Result walk(const QStringList &roots, const std::atomic<bool> &stop, qsizetype maxEntries)
{
    Walker walker{stop, maxEntries};
    for (const QString &root : roots) {
        const QFileInfo where(root);
        // The folder holding each root is reached by its path, once: the
        // root itself and all below it only from there.
        const LocalFolder parent = LocalFolder::open(where.path());
        const std::optional<LocalEntry> entry = parent.entry(where.fileName());
        if (!entry) {
            walker.result.failure = QStringLiteral("Klasör okunamadı: ") + root;
            return walker.result;
        }
        walker.folders->addTop(entry->name, parent, entry->id);
        if (!walker.take(*entry, entry->name, where.absoluteFilePath()))
            return walker.result;
    }
    // Breadth first: every folder is listed before anything inside it.
    while (!walker.pending.empty()) {
        const QString relative = walker.pending.front();
        walker.pending.pop_front();
        if (!walker.readFolder(relative))
            return walker.result;
    }
    walker.result.plan.local = walker.folders;
    return walker.result;
}

} // namespace LocalWalk
