/*
 * Turns byte counts, rates and seconds into the panel's short Turkish texts. scaleOf() picks the
 * unit and decimals, bytes() and amount() print with them, and the size and speed texts build on
 * those two. An unknown percentage, speed or time left comes out empty, and running() drops it
 * from its line.
 */
#include "transfer_texts.h"

#include <QStringList>

#include <cmath>

namespace {

// How a count is written: its unit, what that unit is worth, and the
// decimals that leave three significant digits.
struct Scale {
    const char *unit;
    double divisor;
    int decimals;
};

Scale scaleOf(qint64 count)
{
    if (count < 1024)
        return {"B", 1.0, 0};
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double divisor = 1024.0;
    int unit = 0;
    // Moves on where rounding would add a digit: 999.5 KB would print as "1000", so it becomes
    // "0.98 MB". PB is the last unit, so larger counts keep growing there.
    while (double(count) / divisor >= 999.5 && unit < 4) {
        divisor *= 1024.0;
        ++unit;
    }
    const double value = double(count) / divisor;
    // Same reasoning for the decimals: 9.996 with two would print "10.00", so it gets one and
    // prints "10.0".
    return {units[unit], divisor, value < 9.995 ? 2 : value < 99.95 ? 1 : 0};
}

} // namespace

namespace TransferTexts {

QString bytes(qint64 count)
{
    count = std::max<qint64>(count, 0);
    const Scale scale = scaleOf(count);
    return QString::number(double(count) / scale.divisor, 'f', scale.decimals) + QLatin1Char(' ')
        + QLatin1String(scale.unit);
}

QString amount(qint64 done, qint64 total)
{
    total = std::max<qint64>(total, 0);
    const QString of = QStringLiteral(" / ") + bytes(total);
    if (done <= 0)
        return QStringLiteral("0") + of;
    const Scale scale = scaleOf(total);
    if (done >= total) // all of it reads as the total does
        return QString::number(double(done) / scale.divisor, 'f', scale.decimals) + of;
    // Rounding down keeps 1.199 of 1.20 GB from reading as "1.20": floor(119.9) / 100 gives
    // "1.19".
    const double step = std::pow(10.0, scale.decimals);
    return QString::number(std::floor(double(done) / scale.divisor * step) / step, 'f', scale.decimals) + of;
}

QString progress(qint64 done, qint64 total)
{
    if (total < 0)
        return bytes(done);
    return bytes(done) + QStringLiteral(" / ") + bytes(total);
}

// A total of 0 counts as complete, which also avoids dividing by zero. A count past the total is
// capped at %100, and 999 of 1000 reads %99.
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
    // 3725 seconds split into 1, 2 and 5; from an hour up the seconds are dropped, giving "1 sa 2
    // dk".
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
    // A null QString equals an empty one, so unknown parts go without leaving a stray separator;
    // progress() always gives text, so the line is never empty.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  ·  "));
}

QString jobProgress(int filesEnded, int filesTotal, qint64 bytesDone, qint64 bytesTotal)
{
    return QStringLiteral("%1 / %2 dosya, ").arg(filesEnded).arg(filesTotal) + amount(bytesDone, bytesTotal);
}

QString jobEnd(bool isUpload, int failed, int cancelled, bool jobCancelled)
{
    QStringList parts;
    if (jobCancelled)
        parts << QStringLiteral("İptal edildi");
    if (failed > 0)
        parts << QStringLiteral("%1 dosya %2").arg(failed).arg(isUpload ? QStringLiteral("yüklenemedi") : QStringLiteral("indirilemedi"));
    // Single cancelled files are counted only when the job itself was not cancelled.
    if (!jobCancelled && cancelled > 0)
        parts << QStringLiteral("%1 dosya iptal edildi").arg(cancelled);
    if (parts.isEmpty())
        return QStringLiteral("Tamamlandı");
    return parts.join(QStringLiteral(", "));
}

} // namespace TransferTexts
