#pragma once

#include <QList>
#include <QString>

/// A listed entry as the flows act on it: its "path" (sent back unchanged),
/// its "name", whether it came from the "folders" array, and a file's size.
struct StoreEntry {
    QString path;
    QString name;
    bool isFolder = false;
    qint64 size = 0;
};
