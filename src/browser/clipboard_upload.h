#pragma once

#include "picked_file.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class QMimeData;
class QTemporaryDir;

/// What a paste uploads: the files and folders copied in the system's file
/// manager, or else a copied image (a screenshot) as a PNG file.
namespace ClipboardUpload {

struct Pasted {
    QList<QUrl> urls; ///< local files and folders only
    QImage image; ///< when no local file was copied
    bool isEmpty() const { return urls.isEmpty() && image.isNull(); }
};

/// What `data` holds that can be uploaded; nothing for text or web links.
Pasted read(const QMimeData *data);

/// "Ekran görüntüsü 2026-12-19 14.05.33.png": when it was pasted, in
/// local time, with dots where Windows refuses a colon.
QString imageName(const QDateTime &when);

/// A pasted image ready to upload: its PNG in a private temporary folder
/// of its own, which goes (with the file) when the last copy of `folder` does.
struct PreparedImage {
    std::shared_ptr<QTemporaryDir> folder; // declared first: goes after the file is closed
    PickedFile file;
    QString error; ///< for the console, when nothing could be prepared
};

/// Encodes `image` as a PNG named `name` on a worker thread and opens it
/// for the upload there; the user-interface thread only waits.
QCoro::Task<PreparedImage> prepareImage(QImage image, QString name);

} // namespace ClipboardUpload
