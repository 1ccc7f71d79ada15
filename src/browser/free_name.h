#pragma once

#include <QString>

#include <functional>

/// The name "İkisini de sakla" gives a file whose name is taken: "ad (2).uzantı",
/// then (3) and on, the first that `taken` says is free. A name without an
/// extension, or a dotfile (".bashrc"), gets the number at its end.
QString nextFreeName(const QString &name, const std::function<bool(const QString &)> &taken);
