#pragma once

#include "local_folder.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <optional>

/// What putting a download in place may replace.
struct ReplaceRule {
    enum class Kind {
        Nothing, ///< only a free name
        Entry, ///< exactly the entry the person agreed to replace
        Anything, ///< whatever is there, a folder apart
    };
    Kind kind = Kind::Nothing;
    EntryId entry;

    static ReplaceRule nothing() { return {}; }
    static ReplaceRule only(EntryId entry) { return {Kind::Entry, entry}; }
    static ReplaceRule anything() { return {Kind::Anything, {}}; }
};

/// A file name in a local folder that a download is saved under. The folder
/// is opened once, when the target is made, and every later step (the look
/// at what is there, the temporary file, the final rename) acts inside that
/// opened folder and never through a link at the name.
class SaveTarget
{
public:
    SaveTarget() = default;
    /// The file at `path`: its folder is opened, its last part is the name
    /// (see isOpen()).
    static SaveTarget open(const QString &path);

    bool isOpen() const { return m_folder.isOpen(); }
    /// Why the folder could not be opened.
    QString errorString() const { return m_error; }
    /// The path as given.
    QString path() const { return m_path; }
    QString name() const { return m_name; }

    /// What is at the name now, a link counting as itself; nothing when the
    /// name is free.
    std::optional<EntryId> existing() const;
    /// The name `name` in the same folder, still the one held (a name kept
    /// beside this one).
    SaveTarget sibling(const QString &name) const;

private:
    friend class SaveFile;
    friend class SaveFolder;

    LocalFolder m_folder;
    QString m_path;
    QString m_name;
    QString m_error;
};

/// A local folder held open, and the folders below it reached from it: a
/// folder job's targets. Each sub-folder is created and opened from its
/// parent's descriptor, refusing a link or junction at its name, so nothing
/// placed in the tree meanwhile can lead a write outside the folder chosen.
class SaveFolder
{
public:
    SaveFolder() = default;
    /// The folder held as `folder`.
    explicit SaveFolder(LocalFolder folder);
    /// The folder at `path` (see isOpen()).
    static SaveFolder open(const QString &path);

    bool isOpen() const { return m_folder.isOpen(); }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    const LocalFolder &folder() const { return m_folder; }

    /// The sub-folder `name`, made first when `create` and it is missing;
    /// not open when it is missing otherwise, or is a link or not a folder.
    SaveFolder subFolder(const QString &name, bool create) const;
    /// The file `name` in this folder.
    SaveTarget target(const QString &name) const;

private:
    LocalFolder m_folder;
    QString m_path;
    QString m_error;
};

/// A download on its way to a SaveTarget: its bytes go into a temporary file
/// of its own in the target's folder (created new, never through a link),
/// which takes the target's name only at the end, replacing only what the
/// rule allows. Destroyed before that, it removes the temporary file and
/// leaves whatever was at the name as it was.
class SaveFile final : public QObject
{
public:
    enum class Placed {
        Done,
        Occupied, ///< something the rule does not allow to replace is at the name
        Failed,
    };

    explicit SaveFile(SaveTarget target, QObject *parent = nullptr);
    ~SaveFile() override;

    /// Creates the temporary file (once).
    bool open();
    bool isOpen() const;
    bool write(QByteArrayView data);
    /// Gives the written file the target's name, replacing what `rule` allows.
    Placed place(const ReplaceRule &rule);
    /// Removes the temporary file; the target stays as it was.
    void discard();

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &what);

    SaveTarget m_target;
    QString m_tempName;
    QString m_error;
    NativeDisk::Handle m_handle = NativeDisk::invalidHandle; // open until it is in place or removed
    bool m_flushed = false;
};
