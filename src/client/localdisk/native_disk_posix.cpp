// The local-disk layer's native steps on POSIX systems: *at() calls on held
// descriptors, O_NOFOLLOW everywhere below the chosen folder.

#include "native_disk.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NativeDisk {

namespace {
using FileStatus = struct stat;

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

int fd(Handle handle)
{
    return int(handle);
}

LocalEntry entryFrom(const QString &name, const FileStatus &status)
{
    LocalEntry entry;
    entry.name = name;
    entry.id = {quint64(status.st_dev), quint64(status.st_ino)};
    if (S_ISLNK(status.st_mode))
        entry.kind = EntryKind::Link;
    else if (S_ISDIR(status.st_mode))
        entry.kind = EntryKind::Folder;
    else if (S_ISREG(status.st_mode))
        entry.kind = EntryKind::File;
    if (entry.kind == EntryKind::File)
        entry.size = qint64(status.st_size);
    return entry;
}

bool setError(QString *error, int code)
{
    if (error)
        *error = qt_error_string(code);
    return false;
}

// Renames `from` to `to` in `folder` only while `to` is free: 0, or the errno
// (EEXIST when `to` is taken).
int renameNoReplace(int folder, const QByteArray &from, const QByteArray &to)
{
#ifdef Q_OS_LINUX
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    // A file system without the no-replace rename: a second name for the
    // file is refused on a taken name just the same.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) == 0) {
        ::unlinkat(folder, from.constData(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // Nor hard links (some network shares): look, then rename. Only a file
    // made in the instant between the two would be replaced.
    FileStatus status{};
    if (::fstatat(folder, to.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}
} // namespace

void close(Handle handle)
{
    if (handle != invalidHandle)
        ::close(fd(handle));
}

Handle openFolderPath(const QString &path, QString *error)
{
    const int folder = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return setError(error, errno), invalidHandle;
    return folder;
}

Handle openSubFolder(Handle folder, const QString &name, bool create, QString *error, bool *gone)
{
    const QByteArray local = encoded(name);
    if (create && ::mkdirat(fd(folder), local.constData(), 0777) != 0 && errno != EEXIST)
        return setError(error, errno), invalidHandle;
    // O_NOFOLLOW: a link at the name is refused, never entered.
    const int sub = ::openat(fd(folder), local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
        *gone = errno == ENOENT;
        return setError(error, errno), invalidHandle;
    }
    return sub;
}

std::optional<LocalEntry> entryAt(Handle folder, const QString &name)
{
    FileStatus status{};
    if (::fstatat(fd(folder), encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return entryFrom(name, status);
}

std::optional<LocalEntry> entryOf(Handle handle)
{
    FileStatus status{};
    if (::fstat(fd(handle), &status) != 0)
        return std::nullopt;
    return entryFrom(QString(), status);
}

bool listFolder(Handle folder, const std::function<bool(const LocalEntry &)> &each, QString *error)
{
    // A descriptor of its own: closedir() closes it, the held one stays.
    const int copy = ::openat(fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return setError(error, errno);
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        const int code = errno;
        ::close(copy);
        return setError(error, code);
    }
    bool ok = true;
    errno = 0;
    while (const dirent *found = ::readdir(dir)) {
        const char *raw = found->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        FileStatus status{};
        if (::fstatat(copy, raw, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        if (!each(entryFrom(QFile::decodeName(raw), status)))
            break;
        errno = 0;
    }
    if (errno != 0)
        ok = setError(error, errno);
    ::closedir(dir);
    return ok;
}

Handle openForReading(Handle folder, const QString &name, ReadFailure *failure, QString *error)
{
    // O_NONBLOCK: a FIFO put at the name opens at once instead of waiting
    // for a writer, and is refused below; O_NOCTTY: a terminal stays ours.
    const int file = ::openat(
        fd(folder), encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        const int code = errno;
        // ELOOP: a link; ENXIO, ENODEV: a socket or a device without its driver.
        if (code == ENOENT)
            *failure = ReadFailure::Gone;
        else if (code == ELOOP || code == ENXIO || code == ENODEV)
            *failure = ReadFailure::Changed;
        else if (code == EACCES || code == EPERM)
            *failure = ReadFailure::Denied;
        else
            *failure = ReadFailure::Failed;
        return setError(error, code), invalidHandle;
    }
    FileStatus status{};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        *failure = ReadFailure::Changed;
        if (error)
            *error = QStringLiteral("not a regular file: ") + name;
        return invalidHandle;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    *failure = ReadFailure::None;
    return file;
}

qint64 readAt(Handle file, qint64 offset, char *data, qint64 size, QString *error)
{
    for (;;) {
        const ssize_t n = ::pread(fd(file), data, size_t(size), off_t(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return setError(error, errno), -1;
    }
}

Handle createFile(Handle folder, const QString &name, bool *exists, QString *error)
{
    // O_EXCL: a new file or nothing; never a link's target.
    const int file = ::openat(
        fd(folder), encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0) {
        *exists = errno == EEXIST;
        return setError(error, errno), invalidHandle;
    }
    return file;
}

void keepRightsOf(Handle folder, const QString &name, Handle file)
{
    FileStatus status{};
    if (::fstatat(fd(folder), encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
        ::fchmod(fd(file), status.st_mode & 0777);
}

bool write(Handle file, QByteArrayView data, QString *error)
{
    const char *at = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd(file), at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                return setError(error, errno);
            *error = QStringLiteral("nothing written");
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

bool flush(Handle file, QString *error)
{
#ifdef Q_OS_DARWIN
    const int synced = ::fsync(fd(file));
#else
    const int synced = ::fdatasync(fd(file));
#endif
    if (synced != 0 && errno != EINVAL) // EINVAL: nothing to sync to (a special file system)
        return setError(error, errno);
    return true;
}

Moved rename(Handle folder, Handle, const QString &from, const QString &to, bool replace, QString *error)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (replace) {
        // A plain rename replaces the entry itself: a link goes, what it points to is never touched.
        if (::renameat(fd(folder), source.constData(), fd(folder), target.constData()) != 0)
            return setError(error, errno), Moved::Failed;
        return Moved::Done;
    }
    if (const int code = renameNoReplace(fd(folder), source, target); code != 0) {
        if (code == EEXIST)
            return Moved::Occupied;
        return setError(error, code), Moved::Failed;
    }
    return Moved::Done;
}

void removeFile(Handle folder, Handle file, const QString &name)
{
    // Only our own file: what has its name now is looked at first.
    FileStatus mine{};
    FileStatus there{};
    const QByteArray local = encoded(name);
    if (::fstat(fd(file), &mine) == 0 && ::fstatat(fd(folder), local.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
        && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        ::unlinkat(fd(folder), local.constData(), 0);
    ::close(fd(file));
}

} // namespace NativeDisk
