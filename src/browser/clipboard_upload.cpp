/*
 * Turns clipboard data into something an upload can take. Local files win, and an image is read
 * only when there are none. That image is encoded on a worker thread, written to a temporary
 * folder and opened again for reading; the caller gets the folder, the open file or an error text
 * in one value.
 */
#include "clipboard_upload.h"

#include "read_file.h"
#include "save_target.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

namespace ClipboardUpload {

Pasted read(const QMimeData *data)
{
    Pasted pasted;
    if (!data)
        return pasted;
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile()) // a link copied from a web page is not a file here
                pasted.urls.append(url);
        }
    }
    // Web links alone leave the list empty, so an image copied along with its web address is still
    // taken.
    if (pasted.urls.isEmpty() && data->hasImage())
        pasted.image = qvariant_cast<QImage>(data->imageData());
    return pasted;
}

QString imageName(const QDateTime &when)
{
    return QStringLiteral("Ekran görüntüsü ") + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"))
        + QStringLiteral(".png");
}

namespace {

PreparedImage encode(const QImage &image, const QString &name)
{
    PreparedImage prepared;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        prepared.error = QStringLiteral("görüntü PNG olarak kodlanamadı");
        return prepared;
    }
    // Readable by this user only; removed with everything in it afterwards.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid()) {
        prepared.error = folder->errorString();
        return prepared;
    }
    // Declared after the temporary folder, so on an early return this and the objects below are
    // destroyed before that folder is removed.
    const SaveFolder held = SaveFolder::open(folder->path());
    SaveFile file(held.target(name));
    // The checks stop at the first failure, so nothing is written to a file that did not open or
    // placed after a failed write.
    if (!held.isOpen() || !file.open() || !file.write(png) || file.place(ReplaceRule::nothing()) != SaveFile::Placed::Done) {
        prepared.error = held.isOpen() ? file.errorString() : held.errorString();
        return prepared;
    }
    ReadFailure failure = ReadFailure::None;
    QString error;
    std::shared_ptr<LocalReadFile> opened = LocalReadFile::open(held.folder(), name, {}, &failure, &error);
    if (!opened) {
        prepared.error = error;
        return prepared;
    }
    const QString path = folder->filePath(name);
    prepared.file = PickedFile(path, name, std::move(opened));
    prepared.folder = std::move(folder);
    return prepared;
}

} // namespace

QCoro::Task<PreparedImage> prepareImage(QImage image, QString name)
{
    // The task owns the image and its own copy of the name, so it borrows nothing from the waiting
    // coroutine.
    QFuture<PreparedImage> encoding = QtConcurrent::run([image = std::move(image), name] { return encode(image, name); });
    co_return co_await encoding;
}

} // namespace ClipboardUpload
