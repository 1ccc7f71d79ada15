#pragma once

// The few native steps the local-disk layer is made of, one implementation
// per system (native_disk_posix.cpp, native_disk_windows.cpp). Every step
// that names an entry names it inside a folder held open, as one path
// component, and never follows a link at that name: a path is resolved only
// when the person's chosen folder is first opened.

#include "local_entry.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace NativeDisk {

/// A descriptor, or a HANDLE on Windows.
using Handle = qintptr;
inline constexpr Handle invalidHandle = -1;

void close(Handle handle);

/// The folder at `path`, the one chosen by the person: links on the way to
/// it are followed (it is their choice), and it must be a folder. Held so
/// that it can't be removed or renamed away where the system allows that.
Handle openFolderPath(const QString &path, QString *error);

/// The sub-folder `name` of `folder`, made first (with the usual rights)
/// when `create` and it is missing. Fails when the entry at the name is a
/// link or not a folder (never entered); `*gone` is set when there is
/// nothing at the name.
Handle openSubFolder(Handle folder, const QString &name, bool create, QString *error, bool *gone);

/// What is at `name` in `folder`, a link as itself; nothing when the name
/// is free. An entry that exists but whose identity can't be read comes
/// with an unknown id.
std::optional<LocalEntry> entryAt(Handle folder, const QString &name);
/// What an open handle is.
std::optional<LocalEntry> entryOf(Handle handle);

/// Calls `each` for every entry of `folder` ("." and ".." left out), each
/// seen as itself, until it returns false. False with `*error` when the
/// folder can't be read.
bool listFolder(Handle folder, const std::function<bool(const LocalEntry &)> &each, QString *error);

/// The regular file `name` of `folder`, opened for reading without
/// following a link and without blocking (a FIFO or device is refused, not
/// waited on). `*failure` says why it failed.
Handle openForReading(Handle folder, const QString &name, ReadFailure *failure, QString *error);
/// Reads up to `size` bytes at `offset`: the count, 0 at the end, -1 on failure.
qint64 readAt(Handle file, qint64 offset, char *data, qint64 size, QString *error);

/// A new file `name` in `folder` for writing (never an existing entry,
/// never through a link). `*exists` when the name was taken.
Handle createFile(Handle folder, const QString &name, bool *exists, QString *error);
/// Gives the new file `file` what the regular file at `name` in `folder`
/// has (its rights; on Windows its ACL and attributes too), so a file
/// saved over keeps them. Nothing when there is no regular file there.
void keepRightsOf(Handle folder, const QString &name, Handle file);
bool write(Handle file, QByteArrayView data, QString *error);
/// The file's bytes on the disk.
bool flush(Handle file, QString *error);

enum class Moved { Done, Occupied, Failed };
/// Gives the open file `file`, named `from` in `folder`, the name `to` in
/// the same folder. With `replace`, what is at `to` is replaced as itself
/// (a link goes, what it points to is never touched; a real folder is
/// never replaced: Failed). Without, only a free name is taken (Occupied
/// otherwise, even when the name is taken in the same instant).
Moved rename(Handle folder, Handle file, const QString &from, const QString &to, bool replace, QString *error);
/// Removes the file `file`, named `name` in `folder`, and closes it; only
/// that file: whatever else may be at the name meanwhile stays.
void removeFile(Handle folder, Handle file, const QString &name);

} // namespace NativeDisk
