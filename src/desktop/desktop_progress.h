#pragma once

/// What the desktop shows of the program's transfers, and whether the
/// computer may sleep meanwhile: the taskbar button's progress and the
/// system's sleep lock. DesktopTransferWatch drives it from the transfers list.
class DesktopProgress
{
public:
    virtual ~DesktopProgress() = default;

    /// Transfers run, `fraction` (0..1) of the way.
    virtual void setRunning(double fraction) = 0;
    /// Nothing runs, and a transfer or job ended with failures.
    virtual void setFailed() = 0;
    /// Nothing runs, nothing to point at.
    virtual void clear() = 0;
    /// The first transfer has started: keep the computer awake.
    virtual void inhibitSleep() = 0;
    /// The last transfer has ended.
    virtual void allowSleep() = 0;
};
