#pragma once

#include "safe_name.h"

#include <QString>

#include <optional>

/// Which file system's rules a local file name is checked against.
using FileNameRules = names::Rules;

/// What follows the last "/" or "\" in a stored entry's name.
QString lastNameComponent(const QString &name);

/// True when `name` can be created as a plain file in a folder under `rules`:
/// not empty, not "." or "..", nothing the file system refuses or reads as
/// something else (a device, a stream, a path), and nothing that hides what
/// the name is (controls, bidi and invisible characters).
bool isPlainLocalFileName(const QString &name, FileNameRules rules = FileNameRules::Native);

/// The local path a download of entry `name` is written to: the chosen
/// folder, "/", and the name's last component; a folder that ends in a
/// separator already (a root such as "/" or "C:/") gets no second one. No
/// value when that component is not a plain file name here, or when the
/// entry's name hides characters anywhere (what was shown is not what it
/// is), so that nothing is written.
std::optional<QString> downloadTargetPath(
    const QString &folder, const QString &name, FileNameRules rules = FileNameRules::Native);

/// A local path as messages show it: in the platform's own separators (what
/// QDir::toNativeSeparators gives there) and with hidden characters written
/// out.
QString shownLocalPath(const QString &path, FileNameRules rules = FileNameRules::Native);
