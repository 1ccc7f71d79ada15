#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

/// Text encodings a store answer may be decoded with.
enum class AnswerCharset { Utf8, Latin1, Ascii };

/// Picks the encoding from the value of the answer's content-type header
/// (empty when there is none): application/json without a charset is UTF-8,
/// a known charset (UTF-8, ISO-8859-1, US-ASCII or an alias) is itself, and
/// everything else falls back to ISO-8859-1.
AnswerCharset charsetForContentType(const QByteArray &contentType);

/// Brings `body` to UTF-8 in place, in the encoding chosen from
/// `contentType` (ISO-8859-1 grows it); the description of the failure when
/// it is not text in that encoding. `textBegin` is set past a UTF-8 byte
/// order mark, which is not part of the text.
std::optional<QString> toUtf8InPlace(const QByteArray &contentType, QByteArray &body, qsizetype &textBegin);

/// True when `text` is the JSON literal null with nothing but JSON white
/// space around it.
bool isJsonNullLiteral(QByteArrayView text);

/// The outcome of decoding a JSON answer body.
struct DecodedAnswer {
    enum class Kind {
        Object, ///< `object` holds the document
        Null, ///< the body was the JSON literal null
        Failure, ///< `error` describes what went wrong
    };
    Kind kind = Kind::Failure;
    QJsonObject object;
    QString error;
};

/// Decodes `body` strictly in the encoding chosen from `contentType` and
/// parses it as one JSON document that must be an object or null.
DecodedAnswer decodeJsonAnswer(const QByteArray &contentType, const QByteArray &body);
