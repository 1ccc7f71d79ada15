#pragma once

#include <QString>

/// Writes one line to standard output as UTF-8, whatever the platform's
/// locale, and flushes it so the line is visible at once. Control, bidi and
/// invisible characters in it are written escaped (\x1B, \u{202E}).
void writeConsoleLine(const QString &line);
