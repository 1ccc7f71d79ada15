/*
 * Turns a file's bytes into what a preview shows, asking in turn whether they are an image, then
 * text, and falling back to a type name. readPreviewContent picks the branch and hands the open
 * reader to readImage or the raw bytes to readText; both build their own result and set its kind,
 * while the fallback keeps the default kind.
 */
#include "preview_content.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace {
QString typeText(const QMimeType &type)
{
    const QString comment = type.comment();
    return comment.isEmpty() || comment == type.name() ? type.name() : comment + QStringLiteral(" (") + type.name() + u')';
}

// Formats recognised by a few letters at the start (a C header reads as
// XBM, "P1" as a bitmap): only taken from a file named so.
bool weakFormat(const QByteArray &format)
{
    return format == "xbm" || format == "xpm" || format == "pbm" || format == "pgm" || format == "ppm";
}

bool looksLikeText(QByteArrayView bytes)
{
    // A NUL past the first 64 KiB goes unnoticed: the cost stays bounded for a big file.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 64 * 1024));
    qsizetype controls = 0;
    for (const char c : head) {
        const auto b = uchar(c);
        if (b == 0)
            return false;
        // Bytes from 0x80 up are not counted, so text in any 8-bit encoding can pass.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1b)
            ++controls;
    }
    // At most one percent: 200 bytes may hold 2 control bytes but not 3. An empty file gives 0 <=
    // 0 and counts as text.
    return controls * 100 <= head.size();
}

PreviewContent readImage(QImageReader &reader)
{
    PreviewContent content;
    // The byte limit is stricter than the side limit: 8192 × 8192 at 4 bytes just fits, 16384 ×
    // 16384 does not. Widening to qint64 before multiplying keeps the product from overflowing.
    const QSize size = reader.size();
    content.pixelSize = size;
    // Checked before a pixel is decoded: a small file may claim any size.
    if (!size.isValid() || size.width() > PreviewLimits::maxImageSide || size.height() > PreviewLimits::maxImageSide
        || qint64(size.width()) * size.height() * 4 > PreviewLimits::maxImageBytes) {
        content.kind = PreviewContent::Kind::Refused;
        content.error = size.isValid()
            ? QStringLiteral("Görüntü önizlenemeyecek kadar büyük: %1 × %2 piksel.").arg(size.width()).arg(size.height())
            : QStringLiteral("Görüntünün boyutu okunamadı.");
        return content;
    }
    if (std::max(size.width(), size.height()) > PreviewLimits::maxShownSide)
        reader.setScaledSize(size.scaled(PreviewLimits::maxShownSide, PreviewLimits::maxShownSide, Qt::KeepAspectRatio));
    content.image = reader.read();
    if (content.image.isNull()) {
        content.kind = PreviewContent::Kind::Refused;
        content.error = QStringLiteral("Görüntü okunamadı.");
        return content;
    }
    content.kind = PreviewContent::Kind::Image;
    return content;
}

PreviewContent readText(const QByteArray &bytes)
{
    PreviewContent content;
    content.kind = PreviewContent::Kind::Text;
    QByteArrayView shown = bytes;
    if (shown.size() > PreviewLimits::maxShownTextBytes) {
        // Cut where a character begins, so the cut makes no false replacement.
        qsizetype end = PreviewLimits::maxShownTextBytes;
        // A UTF-8 character has at most three continuation bytes (10xxxxxx), so three steps back
        // reach its first byte.
        for (int back = 0; back < 3 && (uchar(shown[end]) & 0xc0) == 0x80; ++back)
            --end;
        shown = shown.first(end);
        content.textCut = true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    content.text = decoder(shown);
    // Read after the conversion above, which is what sets the error state.
    content.notUtf8 = decoder.hasError();
    return content;
}
} // namespace

PreviewContent readPreviewContent(const QString &name, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.canRead() ? reader.format() : QByteArray();
    const QString suffix = QFileInfo(name).suffix().toLower();
    // A header "icon.h" that reads as XBM falls through to text; the same bytes named "icon.xbm"
    // are an image.
    if (!format.isEmpty() && (!weakFormat(format) || suffix == QLatin1String(format)))
        return readImage(reader);
    if (looksLikeText(bytes))
        return readText(bytes);
    PreviewContent content;
    content.typeText = typeText(QMimeDatabase().mimeTypeForFileNameAndData(name, bytes));
    return content;
}

QString previewTypeText(const QString &name)
{
    return typeText(QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}
