#include "download_target.h"

QString lastNameComponent(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

bool isPlainLocalFileName(const QString &name, FileNameRules rules)
{
    // A lone surrogate would be written as a replacement character: not the name shown.
    return name.isValidUtf16() && names::isPlainName(name.toStdString(), rules);
}

std::optional<QString> downloadTargetPath(const QString &folder, const QString &name, FileNameRules rules)
{
    const QString fileName = lastNameComponent(name);
    if (!isPlainLocalFileName(fileName, rules))
        return std::nullopt;
    return folder + QLatin1Char('/') + fileName;
}
