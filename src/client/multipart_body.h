#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "form_encoding.h"

#include <memory>

class LocalReadFile;

/// A fresh 70-character multipart boundary: a fixed 19-character prefix and
/// 51 characters drawn uniformly from a 66-character alphabet with the
/// system's cryptographic random source.
QByteArray makeMultipartBoundary();

/// Escapes a field or file name for a content-disposition header the way
/// browsers do: every line break as %0D%0A, a double quote as %22.
QByteArray escapeMultipartName(const QString &name);

/// The multipart/form-data body of an upload: the form fields and one file
/// part. Only the small header blocks live in memory; the file's bytes are
/// read from the opened file as the network layer asks for them. The device is not
/// sequential and reports its full size, so the network layer can set the
/// Content-Length up front and stream it without buffering it whole.
class MultipartBodyDevice final : public QIODevice
{
public:
    MultipartBodyDevice(const QByteArray &boundary, const OutgoingFormFields &fields, const QString &fieldName,
        const QString &fileName, std::shared_ptr<const LocalReadFile> file);

    /// Fixes the body's layout at the file's length when it was opened.
    bool openBody();

    /// The bytes before the file's content and after it.
    QByteArray head() const { return m_head; }
    QByteArray tail() const { return m_tail; }

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head;
    QByteArray m_tail;
    std::shared_ptr<const LocalReadFile> m_file;
    qint64 m_fileSize = 0;
};
