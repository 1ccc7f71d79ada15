#pragma once

#include "held_folders.h"
#include "save_target.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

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
        /// The next free name in its folder on the other side, found at
        /// planning for a file already there (the answer "İkisini de sakla").
        QString freeName;
        /// The name it is written under there when not its own.
        QString keptAs;
        /// The name on the other side: its own, or the one kept both under.
        QString targetName() const;
    };
    struct Unusable {
        QString relative;
        bool isLink = false; ///< a link, never followed; else a name that can't be used
    };

    QString name; ///< the job's name: the folder's, or "3 öğe"
    bool isUpload = true;
    QList<Folder> folders; ///< top-down: a folder before anything inside it
    QList<File> files;
    QList<Unusable> unusable;
    int skipped = 0; ///< files left out because they were already there
    /// The local side's folders, held from planning on: an upload's read
    /// from them, a download's written into them.
    std::shared_ptr<HeldFolders> local;

    qint64 bytes() const;
    int conflicts() const;
    /// Leaves the files already there out (the answer "Atla").
    void dropConflicts();
    /// Finds each conflicting file's free name: free where `takenThere`
    /// (a folder relative to the target, a name) says so, and not one the
    /// plan itself writes into that folder.
    void findFreeNames(const std::function<bool(const QString &folder, const QString &name)> &takenThere);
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
