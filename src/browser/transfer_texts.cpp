#include "transfer_texts.h"

#include <QStringList>

#include <cmath>

namespace TransferTexts {

QString bytes(qint64 count)
{
    if (count < 1024)
        return QString::number(std::max<qint64>(count, 0)) + QStringLiteral(" B");
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(count) / 1024.0;
    int unit = 0;
    while (value >= 999.5 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString progress(qint64 done, qint64 total)
{
    if (total < 0)
        return bytes(done);
    return bytes(done) + QStringLiteral(" / ") + bytes(total);
}

QString percent(qint64 done, qint64 total)
{
    if (total < 0)
        return {};
    // Whole percents, rounded down: 100 only once everything has moved.
    const qint64 value = total == 0 ? 100 : qint64(double(std::min(done, total)) * 100.0 / double(total));
    return QLatin1Char('%') + QString::number(value);
}

QString speed(double bytesPerSecond)
{
    if (bytesPerSecond < 0 || !std::isfinite(bytesPerSecond))
        return {};
    return bytes(qint64(bytesPerSecond)) + QStringLiteral("/sn");
}

QString timeLeft(qint64 seconds)
{
    if (seconds < 0)
        return {};
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    QString text;
    if (hours > 0)
        text = QStringLiteral("%1 sa %2 dk").arg(hours).arg(minutes);
    else if (minutes > 0)
        text = QStringLiteral("%1 dk %2 sn").arg(minutes).arg(rest);
    else
        text = QStringLiteral("%1 sn").arg(rest);
    return text + QStringLiteral(" kaldı");
}

QString running(qint64 done, qint64 total, double bytesPerSecond, qint64 secondsLeft)
{
    QStringList parts{progress(done, total), percent(done, total), speed(bytesPerSecond), timeLeft(secondsLeft)};
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  ·  "));
}

} // namespace TransferTexts
