/*
 * Wraps the POSIX calls behind owned descriptors, whole writes and renames that don't replace,
 * handing failures back as errno values or error codes.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

void UniqueFd::reset(int fd)
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = fd;
}

int writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // The signal came before any byte was written, so data and size still stand and the
            // same write is tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

std::error_code renameNoReplace(int fromDir, const std::string &fromName, int toDir, const std::string &toName)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, fromName.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // Other failures, such as EEXIST for a taken name, end here; only these two go on to the
    // fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return std::error_code(errno, std::generic_category());
        // The file system can't do it in one step: check, then rename.
#endif
    struct stat info;
    // A link counts as taken even when its target is gone, since it is not followed.
    if (::fstatat(toDir, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return std::make_error_code(std::errc::file_exists);
    if (::renameat(fromDir, fromName.c_str(), toDir, toName.c_str()) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

} // namespace store
