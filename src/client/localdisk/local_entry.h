#pragma once

#include <QString>

/// Who a folder entry is (device and file number, read without following a
/// link): the same pair means the same entry, whatever its name says. All
/// zero is "not known" and matches nothing, itself included.
struct EntryId {
    quint64 device = 0;
    quint64 file = 0;

    bool isKnown() const { return device != 0 || file != 0; }
    /// The same known entry.
    bool sameAs(const EntryId &other) const { return isKnown() && device == other.device && file == other.file; }
    friend bool operator==(const EntryId &, const EntryId &) = default;
};

/// What an entry is, seen as itself: a link (a symbolic link, a junction,
/// any reparse point) is a link, never what it points to.
enum class EntryKind { File, Folder, Link, Other };

/// One entry of a local folder, as listed or looked at.
struct LocalEntry {
    QString name;
    EntryKind kind = EntryKind::Other;
    qint64 size = 0; ///< a file's length; 0 otherwise
    EntryId id;
};

/// Why a planned local file could not be opened for reading.
enum class ReadFailure {
    None,
    Gone, ///< nothing at its name any more (or a folder on its way is gone)
    Changed, ///< another entry, a link, or no longer a regular file
    Denied, ///< the system refused access
    Failed, ///< anything else: see the error text
};

/// The reason shown for a file that can't be read, in words a person can act on.
QString readFailureText(ReadFailure failure);
