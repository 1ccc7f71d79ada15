/*
 * Decodes a JSON listing into rows that point into the answer's own text instead of holding
 * strings. decodeListingAnswer() has the body turned into UTF-8 and passes it to ListingReader,
 * whose single cursor m_p moves through nested calls of object(), array() and value() while
 * callbacks pick out the wanted members. Strings are decoded in place, and folder and file rows
 * record only offsets and sizes. ListingRows builds a QString from those when a name or path is
 * asked for, so the rewritten text has to stay with the rows.
 */
#include "listing_answer.h"

#include "answer_decoding.h"

#include <QJsonParseError>

#include <cstring>
#include <optional>

namespace {

// QJsonDocument's own limit, kept so that the same answers pass and fail. It
// also bounds the recursion below to a few hundred kilobytes of stack.
constexpr int maxNesting = 1024;

// Only the four characters JSON allows; isspace() would also pass vertical tabs and form feeds.
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Code points as UTF-8; a lone surrogate from a \u escape keeps its three
// byte form, as QJsonDocument keeps it in the QString.
char *putCodePoint(char *out, char32_t cp)
{
    // Writes one to four bytes and returns the position after them. An escape of six bytes gives
    // at most three and a surrogate pair of twelve gives four, so decoding in place cannot
    // overtake the reader. U+00E9 becomes C3 A9; the lone surrogate D83D becomes ED A0 BD.
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Stored text to QString; the three-byte forms of surrogates become the
// UTF-16 units they stand for, which QString::fromUtf8 would replace.
QString storedText(const char *text, qsizetype size)
{
    // In valid UTF-8 the byte after ED is at most 9F, so ED followed by A0 or more can only be a
    // stored surrogate. Text without one takes the quick way through fromUtf8.
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *end = p + size;
    bool surrogates = false;
    for (const auto *q = p; q + 1 < end; ++q) {
        if (*q == 0xED && q[1] >= 0xA0) {
            surrogates = true;
            break;
        }
    }
    if (!surrogates)
        return QString::fromUtf8(text, size);
    QString out;
    // Enough for the whole result: one to three bytes give one UTF-16 unit, and four bytes give
    // two.
    out.reserve(size);
    while (p < end) {
        // The lead byte alone decides how many bytes are read, so the stored text must consist of
        // whole sequences. ED A0 BD gives back the single unit D83D.
        const unsigned char c = *p;
        if (c < 0x80) {
            out.append(QChar(char16_t(c)));
            ++p;
        } else if (c < 0xE0) {
            out.append(QChar(char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F))));
            p += 2;
        } else if (c < 0xF0) {
            out.append(QChar(char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F))));
            p += 3;
        } else {
            const char32_t cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            out.append(QChar::highSurrogate(cp));
            out.append(QChar::lowSurrogate(cp));
            p += 4;
        }
    }
    return out;
}

// A decoded string as offset and length from the start of the text. Unlike pointers, these stay
// valid in whichever QByteArray holds the text later.
struct Text {
    quint32 at = 0;
    quint32 size = 0;
};

} // namespace

// `row` must be a valid index. The QString is built anew on each call.
QString ListingRows::name(qsizetype row) const
{
    const ListingEntry &entry = m_entries.at(row);
    return storedText(m_text.constData() + entry.nameAt, entry.nameSize);
}

QString ListingRows::path(qsizetype row) const
{
    const ListingEntry &entry = m_entries.at(row);
    return storedText(m_text.constData() + entry.pathAt, entry.pathSize);
}

// One pass over UTF-8 JSON text held in `text`, which it rewrites: each string
// is decoded where it stands (never longer than its escaped form), and the
// rows point at it. Every value is checked as QJsonDocument checks it; only
// the members the screen uses are kept.
class ListingReader
{
public:
    /// Reads the document in `text` from `begin` into `listing`, which then
    /// keeps `text`; the description of the failure otherwise.
    static std::optional<QString> read(QByteArray text, qsizetype begin, Listing &listing)
    {
        // `text` is this function's own copy, and the constructor's call to data() detaches it if
        // it is shared, so rewriting it leaves other holders of the bytes untouched. The reader
        // keeps raw pointers into it, so `text` must not be changed or moved before the parse is
        // over.
        ListingReader reader(text, begin);
        reader.m_listing = &listing;
        bool isObject = false;
        if (!reader.document(isObject))
            return reader.error();
        if (!isObject)
            return QStringLiteral("the JSON answer is not an object");
        // Both lists share one buffer through QByteArray's reference count, since their offsets
        // refer to the same text.
        listing.folders.m_text = text;
        listing.folders.m_entries = std::move(reader.m_folders);
        listing.files.m_text = std::move(text);
        listing.files.m_entries = std::move(reader.m_files);
        return std::nullopt;
    }

private:
    ListingReader(QByteArray &text, qsizetype begin)
        : m_base(text.data())
        , m_p(m_base + begin)
        , m_end(m_base + text.size())
    { }

    bool document(bool &isObject)
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3; // QJsonDocument passes over one byte order mark itself
        skipSpace();
        // A document of another type is still read to its end, so broken JSON is reported as such
        // and only a well-formed one as "not an object".
        isObject = at('{');
        if (!(isObject ? object([this](QByteArrayView key) { return topMember(key); }) : value()))
            return false;
        skipSpace();
        return m_p == m_end || fail(QJsonParseError::GarbageAtEnd);
    }

    // The offset counts bytes from the start of the whole text, including those before `begin`.
    // Decoding in place does not shift it, because m_p moves over the original layout and only the
    // output falls behind.
    QString error() const
    {
        QJsonParseError parseError;
        parseError.error = m_error;
        parseError.offset = int(m_errorAt);
        return QStringLiteral("invalid JSON at offset %1: %2").arg(m_errorAt).arg(parseError.errorString());
    }

    // Takes the current position as the place of the error, so m_p must point there before the
    // call. Callers pass the false straight up, which keeps the first error.
    bool fail(QJsonParseError::ParseError error)
    {
        m_error = error;
        m_errorAt = m_p - m_base;
        return false;
    }

    void skipSpace()
    {
        while (m_p < m_end && isJsonSpace(*m_p))
            ++m_p;
    }

    // False at the end of the text too, so callers need no bounds check of their own before
    // testing a character.
    bool at(char c) const { return m_p < m_end && *m_p == c; }

    // `member(key)` reads each member's value; the key is decoded.
    template <typename Member> bool object(Member &&member)
    {
        // m_p must be at the "{". Objects and arrays share the count: 1024 open levels pass and
        // the next one fails. Failing paths leave m_depth raised, which does no harm as the parse
        // ends there.
        if (++m_depth > maxNesting)
            return fail(QJsonParseError::DeepNesting);
        ++m_p;
        skipSpace();
        if (at('}')) {
            ++m_p;
            --m_depth;
            return true;
        }
        for (;;) {
            // After a comma the loop comes back here and insists on a key, so {"a":1,} fails at
            // the closing brace.
            skipSpace();
            if (!at('"'))
                return fail(QJsonParseError::UnterminatedObject);
            Text key;
            if (!string(key))
                return false;
            skipSpace();
            if (!at(':'))
                return fail(QJsonParseError::MissingNameSeparator);
            ++m_p;
            skipSpace();
            // The key is a view into the text being rewritten. It stays intact while the value is
            // read, because that writes only behind the key.
            if (!member(QByteArrayView(m_base + key.at, key.size)))
                return false;
            skipSpace();
            if (at(',')) {
                ++m_p;
                continue;
            }
            if (!at('}'))
                return fail(QJsonParseError::UnterminatedObject);
            ++m_p;
            --m_depth;
            return true;
        }
    }

    template <typename Element> bool array(Element &&element)
    {
        // The counterpart of object(): m_p must be at the "[", and `element` must read exactly one
        // value.
        if (++m_depth > maxNesting)
            return fail(QJsonParseError::DeepNesting);
        ++m_p;
        skipSpace();
        if (at(']')) {
            ++m_p;
            --m_depth;
            return true;
        }
        for (;;) {
            skipSpace();
            if (!element())
                return false;
            skipSpace();
            if (at(',')) {
                ++m_p;
                continue;
            }
            // Running out of text and finding a wrong character are reported as different errors.
            if (!at(']'))
                return fail(m_p < m_end ? QJsonParseError::MissingValueSeparator : QJsonParseError::UnterminatedArray);
            ++m_p;
            --m_depth;
            return true;
        }
    }

    // Any value, checked and dropped; a number is kept in `number` if given.
    bool value(double *number = nullptr)
    {
        // `number` is written only when the value is a number. For other types it keeps what the
        // caller put there, which the "size" member relies on.
        if (m_p >= m_end)
            return fail(QJsonParseError::IllegalValue);
        switch (*m_p) {
        case '{':
            return object([this](QByteArrayView) { return value(); });
        case '[':
            return array([this] { return value(); });
        case '"': {
            Text text;
            return string(text);
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        // Whatever starts no other value lands here, so a stray character, or the "]" in [1,], is
        // reported as an illegal number.
        default: {
            double dropped = 0;
            return this->number(number ? *number : dropped);
        }
        }
    }

    // What follows the word is not looked at; in "truex" the caller finds the "x" where it expects
    // a separator or an end.
    bool literal(const char *word)
    {
        const auto size = qsizetype(std::strlen(word));
        if (m_end - m_p < size || std::memcmp(m_p, word, size) != 0)
            return fail(QJsonParseError::IllegalValue);
        m_p += size;
        return true;
    }

    // The number grammar QJsonDocument scans, and its conversions: an integer
    // that fits is an integer, anything else must convert to a finite double.
    bool number(double &number)
    {
        const char *start = m_p;
        if (at('-'))
            ++m_p;
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
        // refuses the 1.
        if (at('0')) {
            ++m_p;
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        bool isInt = true;
        if (at('.')) {
            ++m_p;
            while (m_p < m_end && isDigit(*m_p)) {
                isInt = false;
                ++m_p;
            }
        }
        if (at('e') || at('E')) {
            isInt = false;
            ++m_p;
            if (at('-') || at('+'))
                ++m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        // Inside an object or array a closing character must still follow, so a number at the very
        // end of the text is an error. A document that is just 12 fails here as well.
        if (m_p >= m_end)
            return fail(QJsonParseError::TerminationByNumber);
        // Wraps the bytes without copying them, which is enough as the array is used only within
        // this call.
        const QByteArray digits = QByteArray::fromRawData(start, m_p - start);
        bool ok = false;
        if (isInt) {
            const qlonglong integer = digits.toLongLong(&ok);
            if (ok) {
                number = double(integer);
                return true;
            }
        }
        // Also reached by integers beyond 64 bits: 9223372036854775808 does not fit and becomes a
        // double of about 9.22e18. 1e999 overflows, leaves ok false and is refused.
        number = digits.toDouble(&ok);
        if (!ok)
            return fail(QJsonParseError::IllegalNumber);
        if (number == 0)
            number = 0; // a whole number is kept as an integer there, so -0 is 0
        return true;
    }

    // A string at m_p, decoded in place.
    bool string(Text &text)
    {
        // m_p is at the opening quote. The first loop only looks for the closing quote or a
        // backslash, so a string without escapes is not written to at all.
        char *start = ++m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        char *out = m_p;
        while (m_p < m_end && *m_p != '"') {
            if (*m_p != '\\') {
                *out++ = *m_p++;
                continue;
            }
            if (++m_p >= m_end)
                return fail(QJsonParseError::UnterminatedString);
            const char escaped = *m_p++;
            switch (escaped) {
            case 'b':
                *out++ = '\b';
                break;
            case 'f':
                *out++ = '\f';
                break;
            case 'n':
                *out++ = '\n';
                break;
            case 'r':
                *out++ = '\r';
                break;
            case 't':
                *out++ = '\t';
                break;
            case 'u': {
                char32_t unit = 0;
                if (!hex4(unit))
                    return false;
                if (QChar::isHighSurrogate(unit) && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                    char32_t low = 0;
                    char *back = m_p;
                    m_p += 2;
                    if (!hex4(low))
                        return false;
                    if (QChar::isLowSurrogate(low))
                        unit = QChar::surrogateToUcs4(char16_t(unit), char16_t(low));
                    else
                        m_p = back; // read again on its own
                }
                out = putCodePoint(out, unit);
                break;
            }
            // The escapes for the quote, the backslash and the slash come here as well, since each
            // stands for itself.
            default:
                // QJsonDocument takes any other escaped character as itself,
                // and a byte of a multi-byte character as an error.
                if (static_cast<unsigned char>(escaped) >= 0x80) {
                    // m_p has already passed the byte; stepping back makes the reported offset
                    // point at it.
                    --m_p;
                    return fail(QJsonParseError::IllegalUTF8String);
                }
                *out++ = escaped;
            }
        }
        if (m_p >= m_end)
            return fail(QJsonParseError::UnterminatedString);
        ++m_p;
        text.at = quint32(start - m_base);
        text.size = quint32(out - start);
        return true;
    }

    bool hex4(char32_t &unit)
    {
        // m_p must be at the first digit and moves on only once all four are valid. For 00e9 the
        // unit grows 0, 0, E, E9.
        if (m_end - m_p < 4)
            return fail(QJsonParseError::IllegalEscapeSequence);
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_p[i]);
            if (digit < 0)
                return fail(QJsonParseError::IllegalEscapeSequence);
            unit = (unit << 4) | char32_t(digit);
        }
        m_p += 4;
        return true;
    }

    // A member of the document: a later one of the same name replaces an
    // earlier one, as in QJsonObject.
    bool topMember(QByteArrayView key)
    {
        if (key == "status") {
            // Cleared first, so that a later status of another type or text undoes an earlier
            // "success".
            m_listing->succeeded = false;
            if (!at('"'))
                return value();
            Text status;
            if (!string(status))
                return false;
            m_listing->succeeded = QByteArrayView(m_base + status.at, status.size) == "success";
            return true;
        }
        if (key == "data") {
            // Rows from an earlier "data" go even if this one is not an object or lacks a list.
            m_folders.clear();
            m_files.clear();
            m_listing->hasData = at('{');
            if (!m_listing->hasData)
                return value();
            return object([this](QByteArrayView dataKey) {
                if (dataKey == "folders")
                    return entries(m_folders);
                if (dataKey == "files")
                    return entries(m_files);
                return value();
            });
        }
        return value();
    }

    bool entries(QList<ListingEntry> &rows)
    {
        // A list that is not an array is checked and ends up empty; it is not an error.
        rows.clear();
        if (!at('['))
            return value();
        return array([this, &rows] {
            // Elements that are not objects are checked and left out.
            if (!at('{'))
                return value();
            ListingEntry row;
            bool nameIsText = false;
            bool pathIsText = false;
            const bool read = object([&](QByteArrayView key) {
                if (key == "name")
                    return textMember(nameIsText, row.nameAt, row.nameSize);
                if (key == "path")
                    return textMember(pathIsText, row.pathAt, row.pathSize);
                if (key == "size") {
                    row.size = std::nan(""); // stays so unless this one is a number
                    return value(&row.size);
                }
                return value();
            });
            // A row needs a name and a path that are both strings, and the name must not be empty;
            // an empty path is accepted. Rows that fall short are dropped silently.
            if (read && nameIsText && pathIsText && row.nameSize > 0)
                rows.append(row);
            // Only broken JSON stops the array; a dropped row still counts as read.
            return read;
        });
    }

    bool textMember(bool &isText, quint32 &textAt, quint32 &textSize)
    {
        // Set on each occurrence, so a later "name" that is no string cancels an earlier one and
        // the row is dropped, although the old offsets remain.
        isText = at('"');
        if (!isText)
            return value();
        Text text;
        if (!string(text))
            return false;
        textAt = text.at;
        textSize = text.size;
        return true;
    }

    // Start of the text, which the stored offsets count from.
    char *m_base;
    // The reading position, never beyond m_end.
    char *m_p;
    char *m_end;
    int m_depth = 0;
    QJsonParseError::ParseError m_error = QJsonParseError::NoError;
    qsizetype m_errorAt = 0;
    // Must be set before document() runs, because topMember() writes to it while parsing.
    Listing *m_listing = nullptr;
    // Rows gather here and move into the listing only after the whole document has passed.
    QList<ListingEntry> m_folders;
    QList<ListingEntry> m_files;
};

ListingAnswer decodeListingAnswer(const QByteArray &contentType, QByteArray body)
{
    ListingAnswer answer;
    qsizetype begin = 0;
    std::optional<QString> error = toUtf8InPlace(contentType, body, begin);
    // This test has to come before the reader, which refuses a top-level null as not being an
    // object.
    if (!error && isJsonNullLiteral(QByteArrayView(body).sliced(begin))) {
        answer.kind = ListingAnswer::Kind::Null;
        return answer;
    }
    // The body is moved so that the reader does not have to copy the text when nobody else holds
    // it.
    if (!error)
        error = ListingReader::read(std::move(body), begin, answer.listing);
    if (error) {
        // A failed parse may already have set members such as hasData, so the listing is reset and
        // only the error remains.
        answer.listing = {};
        answer.error = *error;
        return answer;
    }
    answer.kind = ListingAnswer::Kind::Listing;
    return answer;
}
