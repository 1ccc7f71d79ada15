/*
 * Holds what a folder job is going to do and words it for the user. A file either carries its own
 * paths or only its place in a walked store tree, and relativeOf() and sourceOf() hide the
 * difference, so other code should ask them instead of reading the fields. Files already there are
 * either dropped with dropConflicts() or kept under another name, for which findFreeNames() has to
 * run before keepBoth(). Free names are keyed by position in `files`, so they hold only while that
 * list keeps its order and length.
 */
#include "folder_plan.h"

#include "byte_sum.h"
#include "store_walk.h"
#include "free_name.h"
#include "transfer_texts.h"
#include "visible_name.h"

#include <QSet>

#include <algorithm>

namespace {
// Enough to see what kind of names they are; the rest only counted.
constexpr int unusableShown = 8;
} // namespace

qint64 FolderPlan::bytes() const
{
    ByteSum total;
    for (const File &file : files)
        total.add(file.size);
    return total.saturated();
}

QString FolderPlan::relativeOf(const File &file) const
{
    if (file.tree < 0)
        return file.relative;
    // For a tree with the local top "Photos", an item at "2024/a.jpg" becomes "Photos/2024/a.jpg".
    // The string is built on each call, so loops keep it in a local.
    return treeTops.at(file.tree) + QLatin1Char('/') + trees.at(size_t(file.tree))->file(file.index).relative;
}

QString FolderPlan::sourceOf(const File &file) const
{
    // The store's own path is used, which does not depend on the local name given to the tree's
    // top.
    return file.tree < 0 ? file.source : trees.at(size_t(file.tree))->file(file.index).entry.path;
}

void FolderPlan::addUnusable(const QString &relative, bool isLink)
{
    if (unusable.size() < unusableShown)
        unusable.append({relative, isLink});
    ++unusableCount;
}

// Folders are walked first and note which of them are refused; the files then consult those notes.
// When this returns false, the plan has the tree and some of its folders but none of its files.
bool FolderPlan::addStoreTree(const QString &top, std::shared_ptr<const StoreTree> tree,
    const std::function<bool(const QString &)> &isLocalName)
{
    // The name as the store has it, unchanged, or not at all.
    const auto usable = [&](const QString &relative, const QString &name) {
        // A last part has no "/" in it, so a store name that contains one can never match and is
        // refused, whatever isLocalName says.
        if (FolderPlanTexts::lastPart(relative) == name && isLocalName(name))
            return true;
        addUnusable(relative, false);
        return false;
    };
    // Two bytes for each UTF-16 unit plus a flat 64 an entry: a path of 1000 characters counts as
    // 2064.
    const auto cost = [](const QString &path) { return qint64(path.size()) * 2 + 64; };
    // Taken before the tree is added, so it is the new tree's own place in both `trees` and
    // `treeTops`, which must stay in step.
    const qint32 treeIndex = qint32(trees.size());
    trees.push_back(tree);
    treeTops.append(top);
    treeBytes += tree->heldBytes();
    folders.append({top, false});
    folderPathBytes += cost(top);
    // Folders not made, and so nothing below them (a folder comes before what is in it).
    std::vector<bool> leftOut(size_t(tree->folderCount()), false);
    const auto below = [&](qsizetype parent) { return parent >= 0 && leftOut[size_t(parent)]; };
    for (qsizetype i = 0; i < tree->folderCount(); ++i) {
        // What lies below a refused folder is skipped without being noted, so unusableCount counts
        // the refused folder once and not its contents.
        if (below(tree->folderParent(i))) {
            leftOut[size_t(i)] = true;
            continue;
        }
        const StoreTree::Item item = tree->folder(i);
        const QString relative = top + QLatin1Char('/') + item.relative;
        if (!usable(relative, item.entry.name)) {
            leftOut[size_t(i)] = true;
            continue;
        }
        folderPathBytes += cost(relative);
        // Both sums run over all trees added so far. With 1 MiB held by trees, the folder paths
        // may take 3 + 4 = 7 MiB; the fixed part keeps small trees from being refused.
        if (folderPathBytes > 3 * treeBytes + (qint64(4) << 20))
            return false;
        folders.append({relative, false});
    }
    files.reserve(files.size() + tree->fileCount()); // exactly: a list grown by doubling holds up to twice
    for (qsizetype i = 0; i < tree->fileCount(); ++i) {
        if (below(tree->fileParent(i)))
            continue;
        const StoreTree::Item item = tree->file(i);
        // The full path is built only for the check and then dropped; the entry keeps just the two
        // numbers that relativeOf() needs.
        if (usable(top + QLatin1Char('/') + item.relative, item.entry.name))
            files.append({QString(), QString(), item.entry.size, false, {}, treeIndex, qint32(i)});
    }
    return true;
}

int FolderPlan::conflicts() const
{
    return int(std::count_if(files.begin(), files.end(), [](const File &file) { return file.conflict; }));
}

void FolderPlan::dropConflicts()
{
    // removeIf() returns how many files it removed, and they are added to those skipped before.
    skipped += int(files.removeIf([](const File &file) { return file.conflict; }));
    freeNames.clear(); // by file number, which has just changed; nothing is kept both now
}

QString FolderPlan::targetNameOf(qsizetype file) const
{
    const File &planned = files.at(file);
    // keptBoth without a stored free name would give an empty name, which is why the names must be
    // found before keepBoth() is called.
    return planned.keptBoth ? freeNames.value(file) : FolderPlanTexts::lastPart(relativeOf(planned));
}

// Works from the conflict flags, so it finds nothing once keepBoth() has cleared them. It gathers
// the folders that have a conflict, then the paths the plan writes directly into those, then picks
// a name for each conflicting file.
void FolderPlan::findFreeNames(const std::function<bool(const QString &folder, const QString &name)> &takenThere)
{
    using namespace FolderPlanTexts;
    freeNames.clear();
    // Only the folders with a file already there matter: what the plan
    // itself writes into them is taken as well.
    QSet<QString> conflicted;
    for (const File &file : std::as_const(files)) {
        if (file.conflict)
            conflicted.insert(parentPart(relativeOf(file)));
    }
    if (conflicted.isEmpty())
        return;
    QSet<QString> written;
    for (const Folder &folder : std::as_const(folders)) {
        if (conflicted.contains(parentPart(folder.relative)))
            written.insert(folder.relative);
    }
    for (const File &file : std::as_const(files)) {
        const QString relative = relativeOf(file);
        if (conflicted.contains(parentPart(relative)))
            written.insert(relative);
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!files.at(i).conflict)
            continue;
        const QString relative = relativeOf(files.at(i));
        const QString folder = parentPart(relative);
        const auto inFolder = [&folder](const QString &name) {
            return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        };
        const QString free = nextFreeName(lastPart(relative), [&](const QString &name) {
            return written.contains(inFolder(name)) || takenThere(folder, name);
        });
        // Taken at once, so a later file in the same folder can't be given the same name.
        written.insert(inFolder(free));
        freeNames.insert(i, free);
    }
}

void FolderPlan::keepBoth()
{
    for (File &file : files) {
        if (!file.conflict)
            continue;
        file.keptBoth = true;
        // Cleared so that conflicts() no longer counts the file and the download is not allowed to
        // replace what is there; the free names stay, as targetNameOf() still needs them.
        file.conflict = false;
    }
}

namespace FolderPlanTexts {

QString describe(const FolderPlan &plan)
{
    QString text = QStringLiteral("%1: %2 klasör, %3 dosya, %4 %5.")
                       .arg(visibleName(plan.name))
                       .arg(plan.folders.size())
                       .arg(plan.files.size())
                       .arg(TransferTexts::bytes(plan.bytes()),
                           plan.isUpload ? QStringLiteral("yüklenecek") : QStringLiteral("indirilecek"));
    if (const int conflicts = plan.conflicts(); conflicts > 0)
        text += QStringLiteral("\n\n%1 dosya zaten var.").arg(conflicts);
    if (plan.unusableCount > 0) {
        text += QStringLiteral("\n\n%1 öğe aktarılmayacak:").arg(plan.unusableCount);
        // The list may be shorter than the count: with 20 names left out, 8 are listed and the
        // closing line speaks of 12 more.
        const qsizetype shown = std::min<qsizetype>(plan.unusable.size(), unusableShown);
        for (qsizetype i = 0; i < shown; ++i) {
            const FolderPlan::Unusable &item = plan.unusable.at(i);
            text += QLatin1Char('\n') + shortenedName(item.relative)
                + (item.isLink ? QStringLiteral(" (bağlantı)") : QStringLiteral(" (ad kullanılamaz)"));
        }
        if (plan.unusableCount > shown)
            text += QStringLiteral("\n… ve %1 tane daha").arg(plan.unusableCount - shown);
    }
    return text;
}

// The number done is named even when it is 0; the other parts appear only when above 0.
QString summary(bool isUpload, int done, int failed, int cancelled, int skipped)
{
    QString text = (isUpload ? QStringLiteral("%1 dosya yüklendi") : QStringLiteral("%1 dosya indirildi")).arg(done);
    if (failed > 0)
        text += (isUpload ? QStringLiteral(", %1 dosya yüklenemedi") : QStringLiteral(", %1 dosya indirilemedi"))
                    .arg(failed);
    if (cancelled > 0)
        text += QStringLiteral(", %1 dosya iptal edildi").arg(cancelled);
    if (skipped > 0)
        text += QStringLiteral(", %1 dosya zaten vardı, atlandı").arg(skipped);
    return text + QLatin1Char('.');
}

QString itemsName(int count)
{
    return QStringLiteral("%1 öğe").arg(count);
}

QString lastPart(const QString &relative)
{
    // Without a "/" lastIndexOf() gives -1, so the cut starts at 0 and the whole text is returned.
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentPart(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    // "a/b/c" gives "a/b", and "a" gives "", the key under which top-level items are grouped.
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace FolderPlanTexts
