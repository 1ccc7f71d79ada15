#pragma once

// The native steps behind the folder that opened copies live in, one file
// per system (copy_folder_disk_posix.cpp, copy_folder_disk_windows.cpp).
// Everything acts inside folders held open (LocalFolder) and never through
// a link at a name.

#include "local_folder.h"

#include <QByteArray>
#include <QString>

namespace CopyFolderDisk {

/// The sub-folder `name` of `parent`, made new and readable by this user
/// only; not open when the name is taken or the folder can't be made.
LocalFolder makePrivateFolder(const LocalFolder &parent, const QString &name, QString *error);

/// Locks `folder` for this run until releaseLock(), then leaves the marker
/// file `name` in it: while the lock is held, no other run takes the folder
/// for a crashed one's.
NativeDisk::Handle holdLock(const LocalFolder &folder, const QString &name, QString *error);
void releaseLock(NativeDisk::Handle lock);

/// True when `folder` has the marker `name` and no running program holds its lock.
bool isLockFree(const LocalFolder &folder, const QString &name);

/// True when the held folder belongs to this user.
bool isOwnFolder(const LocalFolder &folder);

/// Removes the sub-folder `name` of `parent` with everything in it, going
/// down only through folders opened from their parent without following a
/// link (a link is removed as itself). False when something stayed.
bool removeTree(const LocalFolder &parent, const QString &name);

/// Makes the regular file `name` in `folder` readable and writable by this
/// user only (no one may run it).
bool makePrivateFile(const LocalFolder &folder, const QString &name);

/// Marks the file `name` in `folder` as coming from the network where the
/// system knows such a mark (Windows' Zone.Identifier stream); true where
/// there is none.
bool markFromNetwork(const LocalFolder &folder, const QString &name);

/// What a Zone.Identifier stream says of a file from the internet.
inline QByteArray zoneMark()
{
    return QByteArrayLiteral("[ZoneTransfer]\r\nZoneId=3\r\n");
}

} // namespace CopyFolderDisk
