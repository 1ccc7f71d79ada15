/*
 * Builds a multipart upload body and serves it as one seekable stream of three stretches: head,
 * file content and tail. The constructor prepares the head and tail in memory, and openBody() must
 * follow it to fix the file's length. From then on size(), seek() and readData() share that
 * layout, so the announced length and the bytes delivered agree or the read fails.
 */
#include "multipart_body.h"

#include "read_file.h"

#include <QRandomGenerator>

#include <cstring>

namespace {

constexpr char boundaryPrefix[] = "filemanager-upload-";
// sizeof counts the closing zero, hence the - 1. These checks guard the numbers written out in
// makeMultipartBoundary(): 19 + 51 = 70, the longest boundary the multipart format allows, and the
// modulus 66.
static_assert(sizeof(boundaryPrefix) - 1 == 19);
constexpr char boundaryAlphabet[] = "+_-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(sizeof(boundaryAlphabet) - 1 == 66);

bool hasNonAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}

QByteArray fieldPart(const QByteArray &boundary, const QString &name, const QString &value)
{
    QByteArray part = "--" + boundary + "\r\n";
    part += "content-disposition: form-data; name=\"" + escapeMultipartName(name) + "\"";
    // A plain ASCII value such as "abc" gets the disposition line alone; an empty one or "é" also
    // gets a type and an encoding.
    if (value.isEmpty() || hasNonAscii(value)) {
        part += "\r\ncontent-type: text/plain; charset=utf-8";
        part += "\r\ncontent-transfer-encoding: binary";
    }
    part += "\r\n\r\n";
    part += value.toUtf8();
    part += "\r\n";
    return part;
}

} // namespace

QByteArray makeMultipartBoundary()
{
    QByteArray boundary(boundaryPrefix);
    QRandomGenerator *random = QRandomGenerator::system();
    // Rejection sampling: every character of the alphabet exactly as likely.
    constexpr quint32 limit = quint32(0xFFFFFFFFu / 66u * 66u);
    while (boundary.size() < 70) {
        const quint32 value = random->generate();
        // The limit is 4294967292, the largest multiple of 66 that fits, so the four values from
        // there up are drawn again. Keeping them would favour the first four characters.
        if (value < limit)
            boundary.append(boundaryAlphabet[value % 66u]);
    }
    return boundary;
}

// "\r\n" counts as one break, while a lone "\r" or "\n" is one each. Going byte by byte is fine in
// UTF-8, where the bytes of a longer character are all above 0x7F.
QByteArray escapeMultipartName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            out += "%0D%0A";
        } else if (c == '\n') {
            out += "%0D%0A";
        } else if (c == '"') {
            out += "%22";
        } else {
            out += c;
        }
    }
    return out;
}

MultipartBodyDevice::MultipartBodyDevice(const QByteArray &boundary, const OutgoingFormFields &fields,
    const QString &fieldName, const QString &fileName, std::shared_ptr<const LocalReadFile> file)
    : m_file(std::move(file))
{
    for (const auto &[name, value] : fields)
        m_head += fieldPart(boundary, name, value);
    m_head += "--" + boundary + "\r\n";
    m_head += "content-type: application/octet-stream\r\n";
    m_head += "content-disposition: form-data; name=\"" + escapeMultipartName(fieldName) + "\"; filename=\""
        + escapeMultipartName(fileName) + "\"";
    m_head += "\r\n\r\n";
    // The leading line break ends the file's content and is not part of it; the closing "--" marks
    // the last boundary.
    m_tail = "\r\n--" + boundary + "--\r\n";
}

bool MultipartBodyDevice::openBody()
{
    if (!m_file) {
        setErrorString(QStringLiteral("the file is not open"));
        return false;
    }
    // The length is the opened file's; the content is read only while sending.
    m_fileSize = m_file->size();
    return QIODevice::open(QIODevice::ReadOnly);
}

qint64 MultipartBodyDevice::size() const
{
    return m_head.size() + m_fileSize + m_tail.size();
}

bool MultipartBodyDevice::seek(qint64 pos)
{
    // The position just past the last byte is allowed, as the end of the body.
    if (pos < 0 || pos > size())
        return false;
    return QIODevice::seek(pos);
}

bool MultipartBodyDevice::atEnd() const
{
    return pos() >= size();
}

// One call may cross stretches. With a head of 200 bytes and a file of 1000, reading 100 at 190
// takes 10 from the head and asks the file for 90 at offset 0.
qint64 MultipartBodyDevice::readData(char *data, qint64 maxSize)
{
    qint64 pos = this->pos();
    qint64 written = 0;
    auto copyFrom = [&](const QByteArray &block, qint64 blockStart) {
        const qint64 offset = pos - blockStart;
        if (offset < 0 || offset >= block.size() || written >= maxSize)
            return;
        const qint64 n = std::min<qint64>(block.size() - offset, maxSize - written);
        std::memcpy(data + written, block.constData() + offset, size_t(n));
        written += n;
        pos += n;
    };

    copyFrom(m_head, 0);

    const qint64 fileStart = m_head.size();
    const qint64 fileEnd = fileStart + m_fileSize;
    if (written < maxSize && pos >= fileStart && pos < fileEnd) {
        const qint64 offset = pos - fileStart;
        // Capped at the length fixed on opening, so bytes added to the file later are not sent.
        const qint64 wanted = std::min(maxSize - written, fileEnd - pos);
        QString error;
        const qint64 n = m_file->readAt(offset, data + written, wanted, &error);
        if (n <= 0) {
            // The file shrank or became unreadable while it was being sent.
            setErrorString(n < 0 ? error : QStringLiteral("the file ended before its size"));
            return -1;
        }
        written += n;
        pos += n;
    }

    // After a short file read the position is still before fileEnd, so this copies nothing and the
    // next call goes on with the file.
    copyFrom(m_tail, fileEnd);
    return written;
}
