#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

/// A listed "size" as a whole number of bytes: 0 for a negative size or one
/// that is not a number, at most INT64_MAX whatever the store wrote.
inline qint64 wholeBytes(double size)
{
    constexpr double past = 9223372036854775808.0; // 2^63: the first double past INT64_MAX
    if (!(size > 0))
        return 0;
    if (size >= past)
        return std::numeric_limits<qint64>::max();
    return qint64(std::floor(size));
}

/// Sizes added up exactly (a million of them can pass 64 bits), read as a
/// size that stops at INT64_MAX instead of wrapping. Each size counts as
/// 0…INT64_MAX: a negative one adds nothing.
struct ByteSum {
    quint64 low = 0;
    quint64 high = 0;

    void add(qint64 size)
    {
        const quint64 value = quint64(std::max<qint64>(size, 0));
        low += value;
        if (low < value)
            ++high;
    }
    /// Takes back a size added before.
    void remove(qint64 size)
    {
        const quint64 value = quint64(std::max<qint64>(size, 0));
        if (low < value)
            --high;
        low -= value;
    }
    qint64 saturated() const
    {
        constexpr quint64 most = quint64(std::numeric_limits<qint64>::max());
        return high > 0 || low > most ? qint64(most) : qint64(low);
    }
};
