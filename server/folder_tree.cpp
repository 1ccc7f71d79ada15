#include "folder_tree.h"

#include "file_io.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

int removeEntry(int parentFd, const std::string &name, const std::atomic<bool> &stop)
{
    // A few passes: entries may be added while the folder is emptied, and a
    // folder may be swapped for a link between the look and the open.
    for (int pass = 0; pass < 4; ++pass) {
        struct stat info;
        if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISDIR(info.st_mode)) {
            // A link goes itself, never what it points to.
            if (::unlinkat(parentFd, name.c_str(), 0) == 0)
                return 0;
            if (errno != EISDIR && errno != EPERM)
                return errno;
            continue;
        }
        const UniqueFd folder = openSubfolder(parentFd, name);
        if (!folder) {
            if (errno == ELOOP || errno == ENOTDIR)
                continue;
            return errno;
        }
        int error = 0;
        for (const std::string &child : folderNames(folder.get(), error)) {
            if (stop)
                return ECANCELED;
            if (const int failed = removeEntry(folder.get(), child, stop); failed != 0 && failed != ENOENT)
                return failed;
        }
        if (error != 0)
            return error;
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0)
            return 0;
        if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR)
            return errno;
    }
    return ENOTEMPTY;
}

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
            if (::unlinkat(dirFd, name.c_str(), 0) == 0)
                ++removed;
        } else if (S_ISDIR(info.st_mode)) {
            if (const UniqueFd folder = openSubfolder(dirFd, name))
                removed += removeFilesBelow(folder.get(), isLeftover, stop);
        }
    }
    return removed;
}

} // namespace store
