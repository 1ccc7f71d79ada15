#include "local_walk.h"

#include "safe_name.h"

#include <QDirIterator>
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

bool isLink(const QFileInfo &info)
{
    return info.isSymbolicLink() || info.isJunction() || info.isSymLink();
}

struct Walker {
    const std::atomic<bool> &stop;
    qsizetype maxEntries;
    Result result;
    std::deque<std::pair<QString, QString>> pending; // local path, relative path
    qsizetype entries = 0;

    // One entry of a folder being read: false once the walk must end.
    bool take(const QFileInfo &info, const QString &relative)
    {
        if (++entries > maxEntries) {
            result.failure = QStringLiteral("Klasörde çok fazla öğe var.");
            return false;
        }
        if (isLink(info)) {
            result.plan.unusable.append({relative, true});
        } else if (!isStoreName(info.fileName())) {
            result.plan.unusable.append({relative, false});
        } else if (info.isDir()) {
            result.plan.folders.append({relative, false});
            pending.emplace_back(info.absoluteFilePath(), relative);
        } else if (info.isFile()) {
            result.plan.files.append({info.absoluteFilePath(), relative, info.size(), false, {}});
        } else {
            result.plan.unusable.append({relative, false}); // a device, a pipe: nothing to upload
        }
        return true;
    }

    bool readFolder(const QString &local, const QString &relative)
    {
        const QFileInfo folder(local);
        if (!folder.isReadable() || !folder.isExecutable()) {
            result.failure = QStringLiteral("Klasör okunamadı: ") + local;
            return false;
        }
        QDirIterator it(local, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            if (stop.load(std::memory_order_relaxed)) {
                result.cancelled = true;
                return false;
            }
            const QFileInfo info = it.nextFileInfo();
            if (!take(info, relative + QLatin1Char('/') + info.fileName()))
                return false;
        }
        return true;
    }
};

} // namespace

Result walk(const QStringList &roots, const std::atomic<bool> &stop, qsizetype maxEntries)
{
    Walker walker{stop, maxEntries, {}, {}, 0};
    for (const QString &root : roots) {
        const QFileInfo info(root);
        if (!info.exists() && !isLink(info)) {
            walker.result.failure = QStringLiteral("Klasör okunamadı: ") + root;
            return walker.result;
        }
        if (!walker.take(info, info.fileName()))
            return walker.result;
    }
    // Breadth first: every folder is listed before anything inside it.
    while (!walker.pending.empty()) {
        const auto [local, relative] = walker.pending.front();
        walker.pending.pop_front();
        if (!walker.readFolder(local, relative))
            return walker.result;
    }
    return walker.result;
}

} // namespace LocalWalk
