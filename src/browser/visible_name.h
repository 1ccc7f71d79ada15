#pragma once

#include <QString>

/// `text` as the user is shown it: every control, bidi and invisible
/// character written out ("⟨U+202E⟩"), so a store name looks like what it
/// is. Text without such characters comes back unchanged.
QString visibleName(const QString &text);
