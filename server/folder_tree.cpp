#include "folder_tree.h"

#include "file_io.h"
#include "work_lanes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store {

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// A sub-folder of `parentFd`, opened only if it is one (never a link to one).
UniqueFd openSubfolder(int parentFd, const std::string &name)
{
    return UniqueFd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

std::vector<std::string> folderNames(int dirFd, int &error)
{
    return folderNames(dirFd, error, [](std::size_t, std::size_t) { return true; });
}

std::vector<std::string> folderNames(
    int dirFd, int &error, const std::function<bool(std::size_t names, std::size_t bytes)> &more)
{
    std::size_t bytes = 0;
    std::vector<std::string> names;
    error = 0;
    // fdopendir takes the descriptor it is given: hand it a copy.
    UniqueFd copy(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        error = errno;
        return names;
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy.get()));
    if (!dir) {
        error = errno;
        return names;
    }
    copy.release();
    ::rewinddir(dir.get()); // a duplicate shares the read position
    while (true) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
        bytes += name.size();
        leaveQuickLanePast(names.size());
        if (!more(names.size(), bytes)) {
            error = ENOBUFS;
            break;
        }
    }
    return names;
}

namespace {

// A folder on the way down, known by where it is and what it is.
struct Level {
    std::string name; ///< its name in the level above
    dev_t device = 0;
    ino_t inode = 0;
    int passes = 0; ///< times it was found not empty at the end
};

bool isLevel(int fd, const Level &level)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == level.device
        && info.st_ino == level.inode;
}

// Opens `name` in `dirFd` if it is a folder (never a link to one) and
// records it as the next level down.
UniqueFd descend(int dirFd, const std::string &name, std::vector<Level> &levels)
{
    UniqueFd folder = openSubfolder(dirFd, name);
    struct stat info;
    if (!folder || ::fstat(folder.get(), &info) != 0)
        return UniqueFd();
    levels.push_back({name, info.st_dev, info.st_ino});
    return folder;
}

// The folder above the deepest level: by "..", checked to be the one the
// walk came down through; if the tree was moved meanwhile, again from the
// top by the recorded names, each checked.
UniqueFd climb(int topFd, int currentFd, const std::vector<Level> &levels, std::size_t depth)
{
    if (depth == 0)
        return UniqueFd(::fcntl(topFd, F_DUPFD_CLOEXEC, 0));
    UniqueFd up(::openat(currentFd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (up && isLevel(up.get(), levels[depth - 1]))
        return up;
    UniqueFd at(::fcntl(topFd, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; at && i < depth; ++i) {
        at = openSubfolder(at.get(), levels[i].name);
        if (at && !isLevel(at.get(), levels[i]))
            at.reset();
    }
    return at;
}

// The first sub-folder of `dirFd` after removing every other entry it meets
// on the way; empty when there is none. 0 or the errno value of a failure.
int clearUntilFolder(int dirFd, std::string &folder, const std::function<bool()> &stopRequested)
{
    UniqueFd copy(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    std::unique_ptr<DIR, DirCloser> dir(copy ? ::fdopendir(copy.get()) : nullptr);
    if (!dir)
        return errno;
    copy.release();
    ::rewinddir(dir.get());
    while (true) {
        if (stopRequested())
            return ECANCELED;
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry)
            return errno;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return errno;
        }
        if (S_ISDIR(info.st_mode)) {
            folder = name;
            return 0;
        }
        // A link goes itself, never what it points to.
        if (::unlinkat(dirFd, entry->d_name, 0) != 0 && errno != ENOENT) {
            const int error = errno;
            // Became a folder meanwhile?
            if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
                folder = name;
                return 0;
            }
            return error;
        }
    }
}

} // namespace

int removeEntry(int parentFd, const std::string &name, const std::function<bool()> &stopRequested)
{
    // Down one folder at a time and back up by "..": two descriptors at any
    // depth, and every step checked against the folder recorded on the way
    // down, so a link or a moved folder never takes the walk elsewhere.
    std::vector<Level> levels;
    UniqueFd current;
    // A few passes: a folder may be swapped for a link between the look and the open.
    for (int pass = 0; pass < 4 && !current; ++pass) {
        struct stat info;
        if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISDIR(info.st_mode)) {
            if (::unlinkat(parentFd, name.c_str(), 0) == 0)
                return 0;
            if (errno != EISDIR && errno != EPERM)
                return errno;
        }
        current = descend(parentFd, name, levels);
        if (!current && errno != ELOOP && errno != ENOTDIR)
            return errno;
    }
    if (!current)
        return EAGAIN;
    while (!levels.empty()) {
        std::string folder;
        if (const int error = clearUntilFolder(current.get(), folder, stopRequested); error != 0)
            return error;
        if (!folder.empty()) {
            UniqueFd next = descend(current.get(), folder, levels);
            if (!next) {
                // Gone, or no longer a folder: the next look takes it as it is.
                if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
                    continue;
                return errno;
            }
            current = std::move(next);
            continue;
        }
        UniqueFd up = climb(parentFd, current.get(), levels, levels.size() - 1);
        if (!up)
            return ESTALE;
        Level &done = levels.back();
        if (::unlinkat(up.get(), done.name.c_str(), AT_REMOVEDIR) != 0) {
            // Something was added while it was emptied: empty it again.
            if ((errno == ENOTEMPTY || errno == EEXIST) && ++done.passes < 4)
                continue;
            return errno;
        }
        levels.pop_back();
        current = std::move(up);
    }
    return 0;
}

namespace {

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the file `name` (found as `info`) unless someone holds a lock on
// it: a live upload of this server or of another one whose root overlaps
// this one. Removed while locked here, so no upload takes it up meanwhile.
bool removeUnlockedFile(int dirFd, const std::string &name, const struct stat &info)
{
    const UniqueFd file(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (!file || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, info))
        return false;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    struct stat now;
    if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, opened))
        return false;
    return ::unlinkat(dirFd, name.c_str(), 0) == 0;
}

} // namespace

std::size_t removeFilesBelow(
    int dirFd, const std::function<bool(std::string_view)> &isLeftover, const std::atomic<bool> &stop)
{
    std::size_t removed = 0;
    int error = 0;
    for (const std::string &name : folderNames(dirFd, error)) {
        if (stop)
            break;
        struct stat info;
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && isLeftover(name)) {
            if (removeUnlockedFile(dirFd, name, info))
                ++removed;
        } else if (S_ISDIR(info.st_mode)) {
            if (const UniqueFd folder = openSubfolder(dirFd, name))
                removed += removeFilesBelow(folder.get(), isLeftover, stop);
        }
    }
    return removed;
}

} // namespace store
