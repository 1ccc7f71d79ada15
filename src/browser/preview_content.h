#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

/// What a preview shows of a file's bytes, read off the UI thread.
struct PreviewContent {
    enum class Kind { Image, Text, Other, Refused };
    Kind kind = Kind::Other;
    QImage image; ///< Image: fitted to at most maxShownSide on its long side
    QSize pixelSize; ///< Image (and a refused image): the size the file claims
    QString text; ///< Text: the text (replacement characters where not UTF-8)
    bool notUtf8 = false; ///< Text: some bytes were not UTF-8
    bool textCut = false; ///< Text: only the first maxShownTextBytes are shown
    QString typeText; ///< Other: the file's type as the system names it
    QString error; ///< Refused: why, as the user reads it
};

namespace PreviewLimits {
/// No side of an image is decoded past this, and no image of more pixels.
constexpr int maxImageSide = 16384;
constexpr qint64 maxImageBytes = qint64(256) * 1024 * 1024; // at 4 bytes a pixel
/// What is kept to draw: enough for any screen.
constexpr int maxShownSide = 4096;
/// A text's bytes laid out at most: more makes the window crawl.
constexpr qsizetype maxShownTextBytes = 2 * 1024 * 1024;
} // namespace PreviewLimits

/// Reads `bytes` of the file `name`: an image when an image reader of this
/// build knows it by its content (its size checked before any pixel is
/// decoded), text when it holds no NUL and few control bytes, otherwise
/// only its type. Safe on any thread.
PreviewContent readPreviewContent(const QString &name, const QByteArray &bytes);

/// The type of the file `name` by its name alone.
QString previewTypeText(const QString &name);
