#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

/// C stdio files opened by path on every platform, for the temporary files
/// of uploads (exclusive creation, flush and sync) and for downloads.
namespace store {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// Owns one POSIX file descriptor; closes it when it goes.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : _fd(fd)
    { }
    UniqueFd(UniqueFd &&other) noexcept
        : _fd(other.release())
    { }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }
    int release()
    {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int _fd = -1;
};

/// fopen with the path in the system's own form (wide on Windows), so UTF-8
/// names work everywhere.
FilePtr openFile(const std::filesystem::path &path, const char *mode);

/// Moves the read position to `offset` bytes from the start.
bool seekFile(std::FILE *file, std::uint64_t offset);

/// The size of an open file.
bool fileSize(std::FILE *file, std::uint64_t &size);

/// Renames `from` to `to` unless `to` exists, without a gap between the check
/// and the rename where the system allows it (Linux).
std::error_code renameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to);

/// Flushes the stdio buffer and waits until the system has the data on disk.
bool syncFile(std::FILE *file);

} // namespace store
