#pragma once

#include <QPointer>

#include <memory>

class QWindow;

/// The progress drawn on a window's taskbar button (Windows' ITaskbarList3);
/// elsewhere, and where the taskbar refuses, it does nothing.
class TaskbarProgress
{
public:
    explicit TaskbarProgress(QWindow *window);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress &) = delete;
    TaskbarProgress &operator=(const TaskbarProgress &) = delete;

    /// False when this system offers no taskbar progress (or it could not be
    /// reached): every call then does nothing.
    bool isAvailable() const;

    /// Each is true when the taskbar took it.
    bool setRunning(double fraction);
    bool setFailed();
    bool clear();

private:
    struct Native;
    QPointer<QWindow> m_window;
    std::unique_ptr<Native> m_native;
};
