#pragma once

#include <memory>

/// Keeps the computer from going to sleep while held. Windows: the UI
/// thread's execution state (call it from that thread only). Linux: a lock
/// asked of logind, or of the session's power manager, over D-Bus, when the
/// build has Qt DBus and the system offers one. Elsewhere it does nothing.
class SleepInhibitor
{
public:
    SleepInhibitor();
    ~SleepInhibitor(); ///< releases a lock still held
    SleepInhibitor(const SleepInhibitor &) = delete;
    SleepInhibitor &operator=(const SleepInhibitor &) = delete;

    /// Asks for the lock; a second call while held does nothing. The answer
    /// may come later (D-Bus) or never (no service): nothing is reported.
    void inhibit();
    /// Gives the lock back, or drops a request still on its way.
    void release();
    /// Inhibited and not released since (whether the system granted it or not).
    bool isWanted() const { return m_wanted; }
    /// The system has granted the lock, and it is held now.
    bool isHeld() const;

private:
    struct Native;
    std::unique_ptr<Native> m_native;
    bool m_wanted = false;
};
