/*
 * Only remembers whether the lock is wanted; with no service to ask, isHeld stays false.
 */
#include "sleep_inhibitor.h"

// Nothing to ask on this system.
struct SleepInhibitor::Native { };

SleepInhibitor::SleepInhibitor() = default;

SleepInhibitor::~SleepInhibitor() = default;

void SleepInhibitor::inhibit()
{
    m_wanted = true;
}

void SleepInhibitor::release()
{
    m_wanted = false;
}

bool SleepInhibitor::isHeld() const
{
    return false;
}
