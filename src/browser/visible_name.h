#pragma once

#include <QString>

/// `text` as the user is shown it: every control, bidi and invisible
/// character written out ("⟨U+202E⟩"), so a store name looks like what it
/// is. Text without such characters comes back unchanged.
QString visibleName(const QString &text);

/// visibleName(text) cut to at most about `length` characters by leaving out
/// its middle ("…"), so that a long name's start and end both stay in view
/// within a sentence.
QString shortenedName(const QString &text, qsizetype length = 80);
