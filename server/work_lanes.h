#pragma once

#include <cstddef>

/// Disk work runs in two lanes: a quick one for commands that touch a few
/// entries, and a heavy one for what walks many (a big folder's listing, a
/// folder's delete, an upload's flush). A command starts on the quick lane
/// and leaves it once it has gone through more entries than a quick one
/// would, so the heavy lane never holds up a small command.
namespace store {

/// Thrown by a command on the quick lane that turns out big. It has changed
/// nothing that running it again from the start would not change anyway:
/// the engine runs it again on the heavy lane.
struct MovesToHeavyLane { };

/// While one lives, the calling thread works for the quick lane.
class QuickLaneTurn
{
public:
    QuickLaneTurn();
    ~QuickLaneTurn();
    QuickLaneTurn(const QuickLaneTurn &) = delete;
    QuickLaneTurn &operator=(const QuickLaneTurn &) = delete;
};

/// True on a thread that works for the quick lane now.
bool onQuickLane();

/// A command has gone through `entries` entries: on the quick lane, past
/// limits::quickLaneEntries, it throws MovesToHeavyLane. Elsewhere (the
/// heavy lane, the start-up sweep, a test) it never does.
void leaveQuickLanePast(std::size_t entries);

/// Folders known to be big, by device and inode: their next listing goes
/// to the heavy lane at once, so a flood of them costs the quick lane
/// nothing. The last few are kept; one found small again is forgotten.
void rememberBigFolder(unsigned long device, unsigned long inode);
void forgetBigFolder(unsigned long device, unsigned long inode);
bool isKnownBigFolder(unsigned long device, unsigned long inode);

} // namespace store
