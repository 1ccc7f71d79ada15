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

/// A store folder and everything below it, as found by StoreWalk.
struct StoreTree {
    struct Item {
        StoreEntry entry;
        QString relative; ///< names from the walked folder down, joined with "/"
    };
    QList<Item> folders; ///< top-down: a folder comes before anything inside it
    QList<Item> files;
    qint64 bytes = 0; ///< the files' sizes added up
};
