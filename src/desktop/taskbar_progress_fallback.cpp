/*
 * Builds the class where there is no taskbar to drive: it keeps the window pointer, and each
 * request only reports false.
 */
#include "taskbar_progress.h"

#include <QWindow>

// No taskbar progress on this system.
struct TaskbarProgress::Native { };

TaskbarProgress::TaskbarProgress(QWindow *window)
    : m_window(window)
{ }

TaskbarProgress::~TaskbarProgress() = default;

bool TaskbarProgress::isAvailable() const
{
    return false;
}

bool TaskbarProgress::setRunning(double)
{
    return false;
}

bool TaskbarProgress::setFailed()
{
    return false;
}

bool TaskbarProgress::clear()
{
    return false;
}
