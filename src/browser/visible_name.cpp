#include "visible_name.h"

#include "safe_name.h"

QString visibleName(const QString &text)
{
    // A lone surrogate can't be shown as itself: it goes the long way and
    // comes out as a replacement character.
    const std::string utf8 = text.toStdString();
    if (text.isValidUtf16() && !names::containsHiddenCharacter(utf8))
        return text; // the common case keeps the same string, no copy
    return QString::fromStdString(names::visibleText(utf8));
}

QString shortenedName(const QString &text, qsizetype length)
{
    const QString shown = visibleName(text);
    if (shown.size() <= length)
        return shown;
    qsizetype head = (length - 1) / 2;
    qsizetype tail = shown.size() - (length - 1 - head);
    // Never half a surrogate pair on either side of the cut.
    if (head > 0 && shown.at(head - 1).isHighSurrogate())
        --head;
    if (tail < shown.size() && shown.at(tail).isLowSurrogate())
        ++tail;
    return shown.left(head) + QChar(0x2026) + shown.mid(tail);
}
