#include "store_capacity.h"

#include "store_limits.h"

#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>

namespace store {

namespace {

// Descriptors an upload holds: its socket, its folder and its temporary file.
constexpr std::int64_t perConnection = 3;
// What a disk worker opens at most while it runs one command (a folder, the
// copy readdir reads through, a link's target).
constexpr std::int64_t perDiskWorker = 4;
// For the listening socket, the log and whatever the system opens meanwhile.
constexpr std::int64_t spare = 16;

std::uint64_t openDescriptors()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return spare;
    std::uint64_t count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count > 0 ? count - 1 : 0; // less the one reading the list
}

std::uint64_t softLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : std::uint64_t(limit.rlim_cur);
}

} // namespace

std::uint64_t raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return softLimit();
}

Capacity capacityFor(std::uint64_t limit, std::uint64_t inUse)
{
    const std::int64_t usable = std::int64_t(std::min<std::uint64_t>(limit, 1u << 30)) - std::int64_t(inUse) - spare
        - perDiskWorker * std::int64_t(limits::diskThreads);
    Capacity capacity;
    capacity.descriptors = limit;
    // Each connection may come with an eighth of a lingering one (one descriptor).
    capacity.connections
        = int(std::clamp<std::int64_t>(usable * 8 / (8 * perConnection + 1), 2, limits::maxConnections));
    const int reserve = std::max(limits::minCommandReserve, capacity.connections / 40);
    capacity.uploads = std::max(1, capacity.connections - reserve);
    capacity.lingering = std::max(1, capacity.connections / 8);
    return capacity;
}

Capacity currentCapacity()
{
    return capacityFor(softLimit(), openDescriptors());
}

} // namespace store
