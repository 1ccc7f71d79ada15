#pragma once

#include <QString>

/// A local file chosen by the user: its full local path and its name
/// (the last component of that path).
struct PickedFile {
    QString path;
    QString name;
};
