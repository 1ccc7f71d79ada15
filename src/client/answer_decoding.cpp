/*
 * Turns the raw bytes of a store answer into UTF-8 and then into a JSON object, a null or an error
 * text. The content type picks one of three encodings, the body is checked or converted within its
 * own buffer, and a bare null is recognised before the JSON parser runs. Calls share nothing but
 * two constant name lists.
 */
#include "answer_decoding.h"

#include "safe_name.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <optional>

namespace {

// The charset parameter's value in lower case, or no value without one.
std::optional<QByteArray> charsetParameter(const QList<QByteArray> &parameters)
{
    for (const QByteArray &parameter : parameters) {
        const qsizetype eq = parameter.indexOf('=');
        if (eq < 0)
            continue;
        if (parameter.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(eq + 1).trimmed();
        // The size test keeps a lone quote, which both starts and ends the value, from counting as
        // a pair.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // The first charset parameter wins; later ones are not looked at.
        return value.trimmed().toLower();
    }
    return std::nullopt;
}

bool isJsonWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool isJsonNullLiteral(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isJsonWhitespace(text[begin]))
        ++begin;
    while (end > begin && isJsonWhitespace(text[end - 1]))
        --end;
    // If the text is empty or all white space, begin equals end here, and the empty slice compares
    // unequal.
    return text.sliced(begin, end - begin) == "null";
}

namespace {

// Latin-1 maps each byte to the code point of the same value. Done from the
// end backwards in the grown array, so the answer is never held twice.
void latin1ToUtf8InPlace(QByteArray &bytes)
{
    qsizetype high = 0;
    // The top bit is 1 just for bytes above 127, and each of those needs one extra byte in UTF-8.
    for (const char ch : std::as_const(bytes))
        high += static_cast<unsigned char>(ch) >> 7;
    if (high == 0)
        return;
    qsizetype from = bytes.size();
    qsizetype to = from + high;
    bytes.resize(to);
    char *data = bytes.data();
    // `to` stays ahead of `from` by the number of high bytes still unread, so no unread byte is
    // overwritten. For 41 E9, `to` starts at 3: E9 becomes A9 at index 2 and C3 at index 1, then
    // 41 lands at index 0.
    while (from > 0) {
        const auto c = static_cast<unsigned char>(data[--from]);
        if (c < 0x80) {
            data[--to] = char(c);
        } else {
            data[--to] = char(0x80 | (c & 0x3F));
            data[--to] = char(0xC0 | (c >> 6));
        }
    }
}

DecodedAnswer failure(const QString &error)
{
    DecodedAnswer answer;
    answer.kind = DecodedAnswer::Kind::Failure;
    answer.error = error;
    return answer;
}

} // namespace

AnswerCharset charsetForContentType(const QByteArray &contentType)
{
    // No header counts as application/octet-stream.
    const QList<QByteArray> parts
        = contentType.isEmpty() ? QList<QByteArray>{"application/octet-stream"} : contentType.split(';');
    const QByteArray mediaType = parts.first().trimmed().toLower();
    const std::optional<QByteArray> parameter = charsetParameter(parts.mid(1));
    if (!parameter)
        return mediaType == "application/json" ? AnswerCharset::Utf8 : AnswerCharset::Latin1;
    const QByteArray &charset = *parameter; // an empty one is a charset we do not know

    static const QList<QByteArray> utf8Names{"utf-8", "utf8", "unicode-1-1-utf-8", "csutf8"};
    static const QList<QByteArray> asciiNames{"us-ascii", "ascii", "us", "iso646-us", "ansi_x3.4-1968",
        "ansi_x3.4-1986", "iso-ir-6", "iso_646.irv:1991", "cp367", "ibm367", "csascii"};
    if (utf8Names.contains(charset))
        return AnswerCharset::Utf8;
    if (asciiNames.contains(charset))
        return AnswerCharset::Ascii;
    // ISO-8859-1 under any of its names, and every charset we do not know.
    return AnswerCharset::Latin1;
}

std::optional<QString> toUtf8InPlace(const QByteArray &contentType, QByteArray &body, qsizetype &textBegin)
{
    // Set before the switch so that failures and the other encodings also leave a defined offset.
    textBegin = 0;
    switch (charsetForContentType(contentType)) {
    case AnswerCharset::Utf8:
        if (!names::isValidUtf8(std::string_view(body.constData(), std::size_t(body.size()))))
            return QStringLiteral("the answer is not valid UTF-8");
        if (body.startsWith("\xEF\xBB\xBF"))
            textBegin = 3; // a byte order mark is not part of the text
        break;
    case AnswerCharset::Ascii:
        // Bytes up to 127 are already UTF-8, so this case checks without converting.
        for (const char c : std::as_const(body)) {
            if (static_cast<unsigned char>(c) > 0x7F)
                return QStringLiteral("the answer has a byte above 127 under US-ASCII");
        }
        break;
    case AnswerCharset::Latin1:
        latin1ToUtf8InPlace(body);
        break;
    }
    return std::nullopt;
}

DecodedAnswer decodeJsonAnswer(const QByteArray &contentType, const QByteArray &body)
{
    // Shares the caller's data until something writes to it; the conversion then works on a copy
    // of its own.
    QByteArray utf8 = body;
    qsizetype begin = 0;
    if (const std::optional<QString> error = toUtf8InPlace(contentType, utf8, begin))
        return failure(*error);
    // Both the null test and the parser need the text at index 0; parse error offsets therefore
    // count from after the mark.
    if (begin > 0)
        utf8.remove(0, begin);

    // Tested ahead of the parser because a QJsonDocument holds only an object or an array at its
    // top level, so a bare null would end as a failure.
    if (isJsonNullLiteral(utf8)) {
        DecodedAnswer answer;
        answer.kind = DecodedAnswer::Kind::Null;
        return answer;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return failure(
            QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    }
    // A top-level array such as [] parses without error and is turned down here.
    if (!document.isObject())
        return failure(QStringLiteral("the JSON answer is not an object"));

    DecodedAnswer answer;
    answer.kind = DecodedAnswer::Kind::Object;
    answer.object = document.object();
    return answer;
}
