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
