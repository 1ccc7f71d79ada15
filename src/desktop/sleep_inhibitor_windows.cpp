#include "sleep_inhibitor.h"

#include <windows.h>

// The execution state belongs to the calling thread: both calls come from
// the UI thread, which lives as long as the program.
struct SleepInhibitor::Native {
    bool held = false;
};

SleepInhibitor::SleepInhibitor()
    : m_native(std::make_unique<Native>())
{ }

SleepInhibitor::~SleepInhibitor()
{
    release();
}

void SleepInhibitor::inhibit()
{
    if (m_wanted)
        return;
    m_wanted = true;
    // The answer is the state before: zero only when the call failed.
    m_native->held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

void SleepInhibitor::release()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    if (m_native->held)
        SetThreadExecutionState(ES_CONTINUOUS);
    m_native->held = false;
}

bool SleepInhibitor::isHeld() const
{
    return m_native->held;
}
