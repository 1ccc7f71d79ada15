#include "file_io.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>

namespace store {

void UniqueFd::reset(int fd)
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = fd;
}

FilePtr openFile(const std::filesystem::path &path, const char *mode)
{
#ifdef _WIN32
    const std::string narrow(mode);
    const std::wstring wide(narrow.begin(), narrow.end());
    return FilePtr(_wfopen(path.c_str(), wide.c_str()));
#else
    return FilePtr(std::fopen(path.c_str(), mode));
#endif
}

bool seekFile(std::FILE *file, std::uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool fileSize(std::FILE *file, std::uint64_t &size)
{
#ifdef _WIN32
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0)
        return false;
#else
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return false;
#endif
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::error_code renameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to)
{
    std::error_code ec;
#ifdef __linux__
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return ec;
    if (errno != EINVAL && errno != ENOSYS)
        return std::error_code(errno, std::generic_category());
        // The file system can't do it in one step: check, then rename.
#endif
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
        return std::make_error_code(std::errc::file_exists);
    std::filesystem::rename(from, to, ec);
    return ec;
}

bool syncFile(std::FILE *file)
{
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

} // namespace store
