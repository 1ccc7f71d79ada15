/*
 * Marks the threads that work for the quick lane with a per-thread flag, and keeps big folders in
 * one mutex-guarded ring that the threads share.
 */
#include "work_lanes.h"

#include "store_limits.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace store {

namespace {

thread_local bool quickLane = false;

using FolderId = std::pair<unsigned long, unsigned long>;
std::mutex bigFoldersMutex;
std::array<FolderId, 64> bigFolders{}; // a ring; {0, 0} is no folder
std::size_t nextBigFolder = 0;

} // namespace

QuickLaneTurn::QuickLaneTurn()
{
    quickLane = true;
}

QuickLaneTurn::~QuickLaneTurn()
{
    // Set to false, not to its earlier value: turns on one thread must not nest, or the inner
    // one's end takes the outer one off the lane.
    quickLane = false;
}

bool onQuickLane()
{
    return quickLane;
}

void leaveQuickLanePast(std::size_t entries)
{
    if (quickLane && entries > limits::quickLaneEntries)
        throw MovesToHeavyLane{};
}

void rememberBigFolder(unsigned long device, unsigned long inode)
{
    const std::lock_guard lock(bigFoldersMutex);
    const FolderId id{device, inode};
    if (std::find(bigFolders.begin(), bigFolders.end(), id) != bigFolders.end())
        return;
    // Once 64 are stored, the next new folder overwrites the oldest slot.
    bigFolders[nextBigFolder] = id;
    nextBigFolder = (nextBigFolder + 1) % bigFolders.size();
}

void forgetBigFolder(unsigned long device, unsigned long inode)
{
    const std::lock_guard lock(bigFoldersMutex);
    std::replace(bigFolders.begin(), bigFolders.end(), FolderId{device, inode}, FolderId{});
}

bool isKnownBigFolder(unsigned long device, unsigned long inode)
{
    const std::lock_guard lock(bigFoldersMutex);
    // Without the first test, {0, 0} would match any unused slot.
    return FolderId{device, inode} != FolderId{}
        && std::find(bigFolders.begin(), bigFolders.end(), FolderId{device, inode}) != bigFolders.end();
}

} // namespace store
