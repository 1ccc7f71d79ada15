#pragma once

#include "held_folders.h"
#include "save_target.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class StoreTree;

/// What a folder job will do, found before anything is sent or written:
/// the folders to make, the files to move, the names that can't be used on
/// the other side (never changed to fit), and the files already there.
/// Paths in it are relative to the place the job writes into, "/"-joined.
struct FolderPlan {
    struct Folder {
        QString relative;
        bool exists = false; ///< already there: used, not made
    };
    struct File {
        QString source; ///< a local path (uploads) or a store path (downloads)
        QString relative;
        qint64 size = 0;
        bool conflict = false; ///< a file of that name is already there
        /// The local entry seen at planning: the file an upload reads (only
        /// that one is sent), or what a download found at its name.
        EntryId seen;
        /// A download's file kept in a walked store tree (`trees`): its two
        /// paths are built from there when asked for, not held here.
        qint32 tree = -1;
        qint32 index = -1;
        /// Written under its free name (the plan's freeNames) rather than
        /// its own: the answer "İkisini de sakla".
        bool keptBoth = false;
    };
    struct Unusable {
        QString relative;
        bool isLink = false; ///< a link, never followed; else a name that can't be used
    };

    QString name; ///< the job's name: the folder's, or "3 öğe"
    bool isUpload = true;
    QList<Folder> folders; ///< top-down: a folder before anything inside it
    QList<File> files;
    /// The first few names left out (enough to show what kind they are);
    /// all of them are counted in unusableCount.
    QList<Unusable> unusable;
    qsizetype unusableCount = 0;
    int skipped = 0; ///< files left out because they were already there
    /// The local side's folders, held from planning on: an upload's read
    /// from them, a download's written into them.
    std::shared_ptr<HeldFolders> local;
    /// A download's walked store trees, and the local name of each one's top.
    std::vector<std::shared_ptr<const StoreTree>> trees;
    QStringList treeTops;

    /// A file's relative path, and where it comes from (a local path or a
    /// store path).
    QString relativeOf(const File &file) const;
    QString sourceOf(const File &file) const;
    /// Notes a name left out.
    void addUnusable(const QString &relative, bool isLink);
    /// Adds a walked store folder, `top` by its local name, with its tree,
    /// as a download makes them: a name `isLocalName` refuses is left out,
    /// with everything below it. Folders keep their relative paths, files
    /// only their place in the tree; false (the plan is then not to be run)
    /// when the folders' paths would cost more than a few times what the
    /// trees themselves hold: deep, long names a hostile store made up.
    bool addStoreTree(const QString &top, std::shared_ptr<const StoreTree> tree,
        const std::function<bool(const QString &)> &isLocalName);
    qint64 folderPathBytes = 0; ///< what the folders' kept paths take
    qint64 treeBytes = 0; ///< what the trees hold

    /// The files' sizes added up, at most INT64_MAX (a negative size adds nothing).
    qint64 bytes() const;
    int conflicts() const;
    /// Leaves the files already there out (the answer "Atla").
    void dropConflicts();
    /// Finds each conflicting file's free name: free where `takenThere`
    /// (a folder relative to the target, a name) says so, and not one the
    /// plan itself writes into that folder.
    void findFreeNames(const std::function<bool(const QString &folder, const QString &name)> &takenThere);
    /// The conflicting files' free names, by file number (findFreeNames()).
    QHash<qsizetype, QString> freeNames;
    /// The name file number `file` is written under on the other side: its
    /// own, or its free name when kept both.
    QString targetNameOf(qsizetype file) const;
    /// Sends the files already there under their free names (the answer
    /// "İkisini de sakla"): nothing there is replaced.
    void keepBoth();
};

namespace FolderPlanTexts {
/// The plan dialog's text: "Fotoğraflar: 12 klasör, 340 dosya, 1.20 GB
/// yüklenecek.", then the conflicts' count and the unusable names (the
/// first few of them).
QString describe(const FolderPlan &plan);
/// "340 dosya yüklendi." / "38 dosya indirildi, 2 dosya indirilemedi.";
/// the files a job skipped as already there are counted too.
QString summary(bool isUpload, int done, int failed, int cancelled, int skipped = 0);
/// A job's name when it has several roots: "3 öğe".
QString itemsName(int count);
/// What is left of a relative path after its last "/".
QString lastPart(const QString &relative);
/// What comes before it ("" at the top).
QString parentPart(const QString &relative);
} // namespace FolderPlanTexts
