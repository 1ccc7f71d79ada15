#include "free_name.h"

QString nextFreeName(const QString &name, const std::function<bool(const QString &)> &taken)
{
    // A dot at the very start begins a dotfile's name, never an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype split = dot > 0 ? dot : name.size();
    const QString stem = name.left(split);
    const QString extension = name.mid(split);
    for (int number = 2;; ++number) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(number) + extension;
        if (!taken(candidate))
            return candidate;
    }
}
