#pragma once

#include "probes.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>

/// Waits for the first frame that shows rows of the list named "entryList",
/// then for the program to sit idle a while, and prints
/// `drawn_ns=<CLOCK_MONOTONIC at that frame> clock=monotonic rss_kib=<resident memory>`
/// (the wall clock and clock=realtime on Windows).
/// The caller's clock (started before the process) gives the start-up time.
class StartupProbe : public QObject
{
public:
    explicit StartupProbe(QQuickWindow *window, int idleMs = 1500)
        : m_window(window)
        , m_idleMs(idleMs)
    {
        // Both run on the render thread while the GUI thread waits in the
        // sync: the item may be read there, nothing else.
        connect(
            window, &QQuickWindow::afterSynchronizing, this, [this] { noteSync(); }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { noteSwap(); }, Qt::DirectConnection);
    }

private:
    static QQuickItem *find(QQuickItem *item)
    {
        if (!item || item->objectName() == QLatin1String("entryList"))
            return item;
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = find(child))
                return found;
        }
        return nullptr;
    }

    void noteSync()
    {
        if (m_rowsSynced)
            return;
        QQuickItem *list = find(m_window->contentItem());
        m_rowsSynced = list && list->isVisible() && list->property("count").toInt() > 0;
    }

    void noteSwap()
    {
        if (!m_rowsSynced || m_drawnNs != 0)
            return;
        // Under wine the process's steady clock is not the caller's
        // CLOCK_MONOTONIC: there both sides read the wall clock.
#ifdef _WIN32
        using Clock = std::chrono::system_clock;
#else
        using Clock = std::chrono::steady_clock;
#endif
        m_drawnNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        QMetaObject::invokeMethod(this, [this] { QTimer::singleShot(m_idleMs, this, [this] { finish(); }); });
    }

    void finish()
    {
#ifdef _WIN32
        const char *clock = "realtime";
#else
        const char *clock = "monotonic";
#endif
        std::printf("drawn_ns=%lld clock=%s rss_kib=%lld\n", static_cast<long long>(m_drawnNs.load()), clock,
            static_cast<long long>(procStatusKib("VmRSS")));
        std::fflush(stdout);
        QGuiApplication::quit();
    }

    QQuickWindow *m_window;
    int m_idleMs;
    std::atomic<bool> m_rowsSynced{false};
    std::atomic<long long> m_drawnNs{0};
};
