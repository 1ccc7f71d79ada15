#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

/// POSIX file descriptors: an owner for them and the few calls the store
/// makes on them that need care (whole writes, renames that never replace).
namespace store {

/// Owns one file descriptor and closes it; moves, never copies.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept
        : _fd(fd)
    { }
    ~UniqueFd() { reset(); }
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

    int get() const { return _fd; }
    /// Gives up ownership: the caller closes it.
    int release() { return std::exchange(_fd, -1); }
    void reset(int fd = -1);
    explicit operator bool() const { return _fd >= 0; }

private:
    int _fd = -1;
};

/// Writes all `size` bytes, through short writes and interruptions; the
/// errno value on failure, 0 on success.
int writeAll(int fd, const char *data, std::size_t size);

/// Renames `fromName` in folder `fromDir` to `toName` in folder `toDir`
/// unless `toName` exists. Atomic where the system allows it (Linux);
/// elsewhere a check comes just before the rename.
std::error_code renameNoReplace(int fromDir, const std::string &fromName, int toDir, const std::string &toName);

} // namespace store
