#include "taskbar_progress.h"

#include <QWindow>

#include <algorithm>

#include <windows.h>
#include <shobjidl.h>

// The shell's taskbar list, made once per window. Wine and stripped-down
// systems may offer none: then every call does nothing.
struct TaskbarProgress::Native {
    ITaskbarList3 *taskbar = nullptr;
    bool uninitialize = false; // our CoInitializeEx succeeded and is ours to undo

    Native()
    {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        uninitialize = SUCCEEDED(init); // S_FALSE too: already initialised, counted once more
        void *object = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &object))
            || !object)
            return;
        taskbar = static_cast<ITaskbarList3 *>(object);
        if (FAILED(taskbar->HrInit())) {
            taskbar->Release();
            taskbar = nullptr;
        }
    }
    ~Native()
    {
        if (taskbar)
            taskbar->Release();
        if (uninitialize)
            CoUninitialize();
    }
};

namespace {
// The window's handle, or null while it has none; asking for it does not create one.
HWND handleOf(QWindow *window)
{
    if (!window || !window->handle())
        return nullptr;
    return reinterpret_cast<HWND>(window->winId());
}
} // namespace

TaskbarProgress::TaskbarProgress(QWindow *window)
    : m_window(window)
    , m_native(std::make_unique<Native>())
{ }

TaskbarProgress::~TaskbarProgress()
{
    clear();
}

bool TaskbarProgress::isAvailable() const
{
    return m_native->taskbar != nullptr;
}

bool TaskbarProgress::setRunning(double fraction)
{
    const HWND window = handleOf(m_window);
    if (!m_native->taskbar || !window)
        return false;
    // Per mille: fine enough for a taskbar button.
    const ULONGLONG value = ULONGLONG(std::clamp(fraction, 0.0, 1.0) * 1000.0 + 0.5);
    return SUCCEEDED(m_native->taskbar->SetProgressState(window, TBPF_NORMAL))
        && SUCCEEDED(m_native->taskbar->SetProgressValue(window, value, 1000));
}

bool TaskbarProgress::setFailed()
{
    const HWND window = handleOf(m_window);
    if (!m_native->taskbar || !window)
        return false;
    // A full red bar: the state alone draws nothing without a value.
    return SUCCEEDED(m_native->taskbar->SetProgressState(window, TBPF_ERROR))
        && SUCCEEDED(m_native->taskbar->SetProgressValue(window, 1000, 1000));
}

bool TaskbarProgress::clear()
{
    const HWND window = handleOf(m_window);
    if (!m_native->taskbar || !window)
        return false;
    return SUCCEEDED(m_native->taskbar->SetProgressState(window, TBPF_NOPROGRESS));
}
