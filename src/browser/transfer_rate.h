#pragma once

#include <QtGlobal>

#include <deque>

/// A transfer's speed over the last few seconds, from samples of the bytes
/// moved so far: steady enough to read, quick to follow a real change.
class TransferRate
{
public:
    static constexpr qint64 windowMs = 3000;

    void addSample(qint64 atMs, qint64 bytes)
    {
        m_samples.push_back({atMs, bytes});
        // Keep one sample at or before the window's start, so the span stays ~3 s.
        while (m_samples.size() > 2 && m_samples[1].atMs <= atMs - windowMs)
            m_samples.pop_front();
    }

    /// Bytes per second; -1 until the samples span a few tenths of a second.
    double bytesPerSecond() const
    {
        if (m_samples.size() < 2)
            return -1;
        const Sample &first = m_samples.front();
        const Sample &last = m_samples.back();
        const qint64 span = last.atMs - first.atMs;
        if (span < 300)
            return -1;
        return double(last.bytes - first.bytes) * 1000.0 / double(span);
    }

    /// Whole seconds until `total` at the current speed; -1 when unknown.
    qint64 secondsLeft(qint64 done, qint64 total) const
    {
        const double speed = bytesPerSecond();
        if (total < 0 || speed <= 0)
            return -1;
        return qint64(double(std::max<qint64>(total - done, 0)) / speed + 0.999);
    }

private:
    struct Sample {
        qint64 atMs;
        qint64 bytes;
    };
    std::deque<Sample> m_samples;
};
