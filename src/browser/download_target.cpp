/*
 * Builds the local path for a download from a stored entry's name, and the text that shows such a
 * path, by string work alone.
 */
#include "download_target.h"

#include "visible_name.h"

QString lastNameComponent(const QString &name)
{
    // Without a separator both searches give -1, so the whole name stays; "a/b\c" gives max(1, 3)
    // and leaves "c".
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
    if (!isPlainLocalFileName(fileName, rules) || names::containsHiddenCharacter(name.toStdString()))
        return std::nullopt;
    // Under other rules a backslash is an ordinary character, so a folder ending in one still gets
    // its "/".
    const bool endsInSeparator
        = folder.endsWith(QLatin1Char('/')) || (rules == FileNameRules::Windows && folder.endsWith(QLatin1Char('\\')));
    return endsInSeparator ? folder + fileName : folder + QLatin1Char('/') + fileName;
}

QString shownLocalPath(const QString &path, FileNameRules rules)
{
    QString shown = visibleName(path);
    if (rules == FileNameRules::Windows)
        shown.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return shown;
}
