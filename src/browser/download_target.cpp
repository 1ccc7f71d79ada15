#include "download_target.h"

#include <QStringList>

namespace {

bool isWindowsDeviceName(const QString &name)
{
    // The device names stay devices with any extension ("NUL.txt").
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices{u"CON"_qs, u"PRN"_qs, u"AUX"_qs, u"NUL"_qs, u"CONIN$"_qs, u"CONOUT$"_qs};
    if (devices.contains(stem))
        return true;
    if (stem.size() == 4 && (stem.startsWith(u"COM"_qs) || stem.startsWith(u"LPT"_qs))) {
        const QChar digit = stem.at(3);
        // COM0/LPT0 and the superscript digits are reserved as well.
        return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
    }
    return false;
}

} // namespace

QString lastNameComponent(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

bool isPlainLocalFileName(const QString &name, FileNameRules rules)
{
    if (name.isEmpty() || name == u"."_qs || name == u".."_qs)
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    if (rules == FileNameRules::Posix)
        return name.toUtf8().size() <= 255;

    if (name.size() > 255 || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
            return false;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return !isWindowsDeviceName(name);
}

std::optional<QString> downloadTargetPath(const QString &folder, const QString &name, FileNameRules rules)
{
    const QString fileName = lastNameComponent(name);
    if (!isPlainLocalFileName(fileName, rules))
        return std::nullopt;
    return folder + QLatin1Char('/') + fileName;
}
