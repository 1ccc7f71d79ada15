#pragma once

#include <QString>

#include <memory>

class LocalReadFile;

/// A local file chosen by the user: its full local path and its name
/// (the last component of that path).
struct PickedFile {
    PickedFile() = default;
    PickedFile(QString path, QString name, std::shared_ptr<const LocalReadFile> opened = {})
        : path(std::move(path))
        , name(std::move(name))
        , opened(std::move(opened))
    { }

    QString path;
    QString name;
    /// The file already opened (a folder job opens each planned file
    /// itself, held to the entry it planned); when empty, the upload opens
    /// `path`.
    std::shared_ptr<const LocalReadFile> opened;
};
