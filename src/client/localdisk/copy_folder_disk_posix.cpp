// The copies' folder on POSIX systems: every step names one component
// inside a held descriptor, with O_NOFOLLOW.

#include "copy_folder_disk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CopyFolderDisk {
namespace {

int fd(const LocalFolder &folder)
{
    return int(folder.handle());
}

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// Deep enough for what an editor makes beside a file; a tree deeper than
// that stays rather than costing a descriptor a level without end.
constexpr int deepest = 32;

bool removeBelow(int folder, int depth)
{
    const int listed = ::dup(folder);
    if (listed < 0)
        return false;
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return false;
    }
    QList<QByteArray> names;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    bool all = true;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat status {};
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(status.st_mode)) {
            const int sub = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || depth >= deepest) {
                if (sub >= 0)
                    ::close(sub);
                all = false;
                continue;
            }
            all = removeBelow(sub, depth + 1) && all;
            ::close(sub);
            all = ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 && all;
        } else {
            all = ::unlinkat(folder, name.constData(), 0) == 0 && all;
        }
    }
    return all;
}

} // namespace

LocalFolder makePrivateFolder(const LocalFolder &parent, const QString &name, QString *error)
{
    if (!parent.isOpen() || !LocalFolder::isOneComponent(name))
        return {};
    if (::mkdirat(fd(parent), encoded(name).constData(), 0700) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    LocalFolder made = parent.sub(name, /*create=*/false);
    if (made.isOpen())
        ::fchmod(int(made.handle()), 0700); // the umask may have taken more, never less
    else
        *error = made.errorString();
    return made;
}

NativeDisk::Handle holdLock(const LocalFolder &folder, const QString &name, QString *error)
{
    // The folder itself is locked, and the marker made only once it is: no
    // sweep can find the marker of a run that does not hold its lock yet.
    const int lock = ::openat(fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (lock >= 0)
            ::close(lock);
        return NativeDisk::invalidHandle;
    }
    const int marker = ::openat(fd(folder), encoded(name).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(lock);
        return NativeDisk::invalidHandle;
    }
    ::close(marker);
    return lock;
}

void releaseLock(NativeDisk::Handle lock)
{
    if (lock != NativeDisk::invalidHandle)
        ::close(int(lock)); // the lock goes with the descriptor
}

bool isLockFree(const LocalFolder &folder, const QString &name)
{
    struct stat status {};
    if (::fstatat(fd(folder), encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::getuid())
        return false; // no marker: not a folder this program made (or not made whole)
    const int lock = ::openat(fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        return false;
    const bool free = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    ::close(lock);
    return free;
}

bool isOwnFolder(const LocalFolder &folder)
{
    struct stat status {};
    return folder.isOpen() && ::fstat(fd(folder), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid();
}

bool removeTree(const LocalFolder &parent, const QString &name)
{
    const int sub = ::openat(fd(parent), encoded(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return errno == ENOENT;
    const bool emptied = removeBelow(sub, 0);
    ::close(sub);
    return emptied && ::unlinkat(fd(parent), encoded(name).constData(), AT_REMOVEDIR) == 0;
}

bool makePrivateFile(const LocalFolder &folder, const QString &name)
{
    const int file = ::openat(fd(folder), encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status {};
    const bool done = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && ::fchmod(file, 0600) == 0;
    ::close(file);
    return done;
}

bool markFromNetwork(const LocalFolder &, const QString &)
{
    return true; // no such mark here
}

} // namespace CopyFolderDisk
