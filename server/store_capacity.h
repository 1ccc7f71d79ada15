#pragma once

#include <atomic>
#include <cstdint>

/// How many connections and uploads the store takes at once, sized from the
/// descriptors the process may open.
namespace store {

struct Capacity {
    int connections = 0; ///< open connections; one more is closed at once
    int uploads = 0; ///< uploads in flight, below `connections`; one more is answered 503
    int lingering = 0; ///< answered connections still dropping what the client sends, beyond `connections`
    std::uint64_t descriptors = 0; ///< the limit the caps were sized from
};

/// Raises the soft limit of open descriptors to the hard one; the soft limit
/// now in force.
std::uint64_t raiseDescriptorLimit();

/// The caps for a process that may open `limit` descriptors and has `inUse`
/// open already. An upload holds three (its socket, its folder, its
/// temporary file), a download two, each disk worker a few while it works;
/// what is left after the uploads' cap stays for commands.
Capacity capacityFor(std::uint64_t limit, std::uint64_t inUse);

/// capacityFor() this process's soft limit and open descriptors.
Capacity currentCapacity();

/// The uploads in flight, against their cap; shared by every connection.
class UploadSlots
{
public:
    explicit UploadSlots(int capacity)
        : _free(capacity)
    { }

    /// False when every slot is taken.
    bool take()
    {
        int free = _free.load();
        while (free > 0) {
            if (_free.compare_exchange_weak(free, free - 1))
                return true;
        }
        return false;
    }
    void give() { ++_free; }

private:
    std::atomic<int> _free;
};

} // namespace store
