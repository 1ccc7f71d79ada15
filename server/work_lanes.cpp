#include "work_lanes.h"

#include "store_limits.h"

namespace store {

namespace {

thread_local bool quickLane = false;

} // namespace

QuickLaneTurn::QuickLaneTurn()
{
    quickLane = true;
}

QuickLaneTurn::~QuickLaneTurn()
{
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

} // namespace store
