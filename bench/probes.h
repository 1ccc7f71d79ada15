#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

/// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unknown.
inline qint64 procStatusKib(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

/// Restarts the peak-RSS count at the current RSS, so VmHWM afterwards is
/// this step's own peak rather than start-up's.
inline bool resetPeakRss()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

/// CPU time this thread has used, in nanoseconds.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// Ticks a 5 ms timer on the calling thread's event loop and keeps the
/// longest time between two ticks: how long that loop was kept from events.
class TickGapMeter : public QObject
{
public:
    TickGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { note(); });
    }
    void start()
    {
        m_longestNs = 0;
        m_longestCpuNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_lastCpuNs = threadCpuNs();
        m_timer.start();
    }
    /// Stops; the span from the last tick to now counts as a gap too.
    double stopMs()
    {
        m_timer.stop();
        note();
        return double(m_longestNs) / 1e6;
    }
    /// CPU time this thread spent during the longest gap: near the gap when
    /// our own code held the loop, far below it when the thread was not run.
    double longestGapCpuMs() const { return double(m_longestCpuNs) / 1e6; }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - m_lastNs > m_longestNs) {
            m_longestNs = now - m_lastNs;
            m_longestCpuNs = cpu - m_lastCpuNs;
        }
        m_lastNs = now;
        m_lastCpuNs = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestCpuNs = 0;
};

// Runs the event loop until `done` holds, checked every `everyMs`; false
// after `limitMs`.
inline bool spinUntil(const std::function<bool()> &done, int limitMs, int everyMs = 1)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool held = done();
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() > limitMs)
            loop.quit();
    });
    if (!held) {
        check.start(everyMs);
        loop.exec();
    }
    return held;
}
