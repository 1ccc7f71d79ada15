/*
 * Checks the conversions around a request: choosing a charset from a Content-Type value, turning
 * an answer into UTF-8, decoding its JSON, and writing form values, multipart names and
 * boundaries. No server or window is involved. Apart from the boundary test, each slot is paired
 * with a _data slot that fills a table, and Qt Test runs the slot once per row, so a new case
 * usually needs only a new row. The class has no fields, so no test leans on what another left in
 * it.
 */
#include "answer_decoding.h"
#include "form_encoding.h"
#include "multipart_body.h"

#include <QtTest>

class TestAnswerDecoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void charsetFromContentType_data();
    void charsetFromContentType();
    void strictUtf8_data();
    void strictUtf8();
    void decodeJson_data();
    void decodeJson();
    void formEncoding_data();
    void formEncoding();
    void multipartNames_data();
    void multipartNames();
    void boundariesUseTheWholeAlphabet();
};

// Lets the enum travel in a QVariant, which is how a test table holds its cells. It has to come
// before the first addColumn that names the type.
Q_DECLARE_METATYPE(AnswerCharset)

void TestAnswerDecoding::charsetFromContentType_data()
{
    // The values streamed into a row must follow the columns in order and type, and QFETCH finds a
    // column by the name of its variable.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<AnswerCharset>("expected");
    QTest::addRow("json without charset") << QByteArray("application/json") << AnswerCharset::Utf8;
    QTest::addRow("json, upper case") << QByteArray("Application/JSON") << AnswerCharset::Utf8;
    QTest::addRow("json with other parameter") << QByteArray("application/json; q=1") << AnswerCharset::Utf8;
    // Latin-1 is the fallback for whatever is not plain JSON, a missing header included.
    QTest::addRow("no header") << QByteArray() << AnswerCharset::Latin1;
    QTest::addRow("text/html without charset") << QByteArray("text/html") << AnswerCharset::Latin1;
    // The media type has to match as a whole: a +json suffix does not earn the UTF-8 default.
    QTest::addRow("json+ld is not json") << QByteArray("application/ld+json") << AnswerCharset::Latin1;
    QTest::addRow("html with utf-8") << QByteArray("text/html; charset=utf-8") << AnswerCharset::Utf8;
    QTest::addRow("CHARSET=UTF8 any case") << QByteArray("text/plain;CHARSET=UTF8") << AnswerCharset::Utf8;
    QTest::addRow("quoted charset") << QByteArray("text/plain; charset=\"utf-8\"") << AnswerCharset::Utf8;
    QTest::addRow("json with latin1") << QByteArray("application/json; charset=ISO-8859-1") << AnswerCharset::Latin1;
    QTest::addRow("us-ascii") << QByteArray("application/json; charset=us-ascii") << AnswerCharset::Ascii;
    QTest::addRow("ascii alias") << QByteArray("text/plain; charset=ASCII") << AnswerCharset::Ascii;
    // The UTF-8 default of JSON holds only while no charset is given. A charset that is not
    // recognised means Latin-1, and so does one given with an empty value, as in the next row.
    QTest::addRow("json with unknown charset")
        << QByteArray("application/json; charset=utf-16") << AnswerCharset::Latin1;
    QTest::addRow("json with an empty charset") << QByteArray("application/json; charset=") << AnswerCharset::Latin1;
    QTest::addRow("json with windows-1254")
        << QByteArray("application/json; charset=windows-1254") << AnswerCharset::Latin1;
}

void TestAnswerDecoding::charsetFromContentType()
{
    QFETCH(QByteArray, contentType);
    QFETCH(AnswerCharset, expected);
    QCOMPARE(charsetForContentType(contentType), expected);
}

void TestAnswerDecoding::strictUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addRow("ascii") << QByteArray("plain") << true;
    QTest::addRow("two-byte ö") << QByteArray("\xC3\xB6") << true;
    QTest::addRow("three-byte €") << QByteArray("\xE2\x82\xAC") << true;
    QTest::addRow("four-byte emoji") << QByteArray("\xF0\x9F\x98\x80") << true;
    // Bytes 0x80 to 0xBF may only follow a lead byte.
    QTest::addRow("lone continuation") << QByteArray("\x80") << false;
    QTest::addRow("latin-1 ö") << QByteArray("Kl\xF6sor") << false;
    // The two bytes carry the bits of 0x2F, a slash that fits in one byte; only the shortest form
    // of a character is valid.
    QTest::addRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    QTest::addRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << false;
    // These bytes would give U+D800, half of a UTF-16 pair and no character of its own.
    QTest::addRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    // One past the end: the bits add up to 0x110000.
    QTest::addRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    // 0xE2 announces three bytes and the text ends after two, so the check must not read beyond
    // the end.
    QTest::addRow("truncated at end") << QByteArray("ok\xE2\x82") << false;
    QTest::addRow("bad continuation") << QByteArray("\xE2\x28\xA1") << false;
}

void TestAnswerDecoding::strictUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    // The call needs somewhere to put the start of the text; this test looks only at whether the
    // conversion succeeded.
    qsizetype textBegin = 0;
    // The result tests true on failure, hence the negation. The content type names no charset, so
    // the bytes are checked as UTF-8; as Latin-1 every byte would pass.
    QCOMPARE(!toUtf8InPlace("application/json", bytes, textBegin), valid);
}

void TestAnswerDecoding::decodeJson_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // The kind is held as an int, so the nested enum needs no metatype declaration.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name"); // the "name" member of an object answer

    const QByteArray klasor = R"({"name":"Klasör"})"; // UTF-8 in this source file
    const auto object = int(DecodedAnswer::Kind::Object);
    const auto null = int(DecodedAnswer::Kind::Null);
    const auto failure = int(DecodedAnswer::Kind::Failure);
    QTest::addRow("json, utf-8") << QByteArray("application/json") << klasor << object << u"Klasör"_qs;
    // In UTF-8 the ö is the two bytes C3 B6. Read as Latin-1, as in the next two rows, each
    // becomes a letter of its own, U+00C3 and U+00B6, and the six-letter name arrives with seven.
    QTest::addRow("html, latin-1 doubles letters")
        << QByteArray("text/html") << klasor << object << QStringLiteral("Klas\u00C3\u00B6r");
    QTest::addRow("unknown charset is latin-1")
        << QByteArray("application/json; charset=koi8-r") << klasor << object << QStringLiteral("Klas\u00C3\u00B6r");
    // The single byte F6 is ö in Latin-1. The same body without the charset fails further down,
    // where it is checked as UTF-8.
    QTest::addRow("latin-1 byte as declared")
        << QByteArray("application/json; charset=latin1") << QByteArray("{\"name\":\"Kl\xF6\"}") << object << u"Klö"_qs;
    // The three bytes of the mark are not JSON, so they have to be skipped before parsing.
    QTest::addRow("utf-8 with byte order mark")
        << QByteArray("application/json") << QByteArray("\xEF\xBB\xBF{\"name\":\"a\"}") << object << u"a"_qs;
    QTest::addRow("malformed utf-8") << QByteArray("application/json") << QByteArray("{\"name\":\"Kl\xF6\"}") << failure
                                     << QString();
    QTest::addRow("byte above 127 under us-ascii")
        << QByteArray("application/json; charset=us-ascii") << klasor << failure << QString();
    // White space around null is allowed, but nothing else is: see "nullx" in the last row.
    QTest::addRow("null") << QByteArray("application/json") << QByteArray(" null\n") << null << QString();
    // Valid JSON is not enough: an answer that is neither an object nor null counts as a failure.
    QTest::addRow("empty array") << QByteArray("application/json") << QByteArray("[]") << failure << QString();
    QTest::addRow("number") << QByteArray("application/json") << QByteArray("42") << failure << QString();
    QTest::addRow("string") << QByteArray("application/json") << QByteArray("\"x\"") << failure << QString();
    QTest::addRow("empty body") << QByteArray("application/json") << QByteArray() << failure << QString();
    QTest::addRow("html error page") << QByteArray("text/html") << QByteArray("<html>500</html>") << failure
                                     << QString();
    QTest::addRow("two documents") << QByteArray("application/json") << QByteArray("{} {}") << failure << QString();
    QTest::addRow("nullx is not null") << QByteArray("application/json") << QByteArray("nullx") << failure << QString();
}

void TestAnswerDecoding::decodeJson()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, name);

    const DecodedAnswer answer = decodeJsonAnswer(contentType, body);
    QCOMPARE(int(answer.kind), kind);
    if (answer.kind == DecodedAnswer::Kind::Object)
        QCOMPARE(answer.object.value(u"name"_qs).toString(), name);
    // Holds in both directions: a failure must carry an error text, and an object or null must
    // carry none.
    QCOMPARE(answer.error.isEmpty(), answer.kind != DecodedAnswer::Kind::Failure);
}

void TestAnswerDecoding::formEncoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::addRow("empty") << QString() << QByteArray();
    QTest::addRow("unreserved") << u"AZaz09-._~"_qs << QByteArray("AZaz09-._~");
    // A space is written as a plus, which is why a real plus must become %2B in the next row.
    QTest::addRow("space and non-ascii") << u"Yeni Klasör"_qs << QByteArray("Yeni+Klas%C3%B6r");
    QTest::addRow("plus is escaped") << u"a+b"_qs << QByteArray("a%2Bb");
    // The asterisk is escaped as well, although browsers leave it bare in forms.
    QTest::addRow("reserved and slash") << u"a/b&c=d%e*f"_qs << QByteArray("a%2Fb%26c%3Dd%25e%2Af");
    QTest::addRow("four-byte emoji") << u"😀"_qs << QByteArray("%F0%9F%98%80");
    QTest::addRow("line break") << u"a\r\nb"_qs << QByteArray("a%0D%0Ab");
}

void TestAnswerDecoding::formEncoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(formUrlEncode(text), encoded);
}

void TestAnswerDecoding::multipartNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("escaped");
    QTest::addRow("plain") << u"rapor.pdf"_qs << QByteArray("rapor.pdf");
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break the "a" of "ark" would become part of \x9F.
    QTest::addRow("non-ascii stays utf-8") << u"şarkı.mp3"_qs
                                           << QByteArray("\xC5\x9F"
                                                         "ark\xC4\xB1.mp3");
    QTest::addRow("double quote") << u"a\"b.txt"_qs << QByteArray("a%22b.txt");
    QTest::addRow("CR LF") << u"a\r\nb"_qs << QByteArray("a%0D%0Ab");
    // A lone CR or a lone LF is written as a full CR LF, just like the pair.
    QTest::addRow("lone CR") << u"a\rb"_qs << QByteArray("a%0D%0Ab");
    QTest::addRow("lone LF") << u"a\nb"_qs << QByteArray("a%0D%0Ab");
    // Only CR followed by LF counts as one break; in the reverse order each character gives its
    // own pair.
    QTest::addRow("LF CR is two breaks") << u"a\n\rb"_qs << QByteArray("a%0D%0A%0D%0Ab");
    // As the percent sign stays bare, the escaping can't be undone for certain: a name that
    // contains %22 looks the same as one with a quote.
    QTest::addRow("percent untouched") << u"100%.txt"_qs << QByteArray("100%.txt");
}

void TestAnswerDecoding::multipartNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, escaped);
    QCOMPARE(escapeMultipartName(name), escaped);
}

// Every boundary: the same 19-character prefix, then 51 characters; over many
// draws every character of the 66-character alphabet turns up, and nothing else.
void TestAnswerDecoding::boundariesUseTheWholeAlphabet()
{
    const QByteArray alphabet = "+_-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QSet<char> seen;
    QSet<QByteArray> distinct;
    // The prefix is taken from a first draw instead of being written out, so the test pins its
    // length, its letters and that it stays the same, not its wording.
    const QByteArray prefix = makeMultipartBoundary().left(19);
    QVERIFY(prefix.endsWith('-'));
    for (const char c : prefix)
        QVERIFY((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-');
    // 2000 boundaries give 102000 drawn characters, about 1500 for each of the 66 if drawn evenly,
    // so one missing by chance is practically ruled out.
    for (int i = 0; i < 2000; ++i) {
        const QByteArray boundary = makeMultipartBoundary();
        QCOMPARE(boundary.size(), 70);
        QCOMPARE(boundary.left(19), prefix);
        for (const char c : boundary.mid(19))
            seen.insert(c);
        distinct.insert(boundary);
    }
    QCOMPARE(distinct.size(), 2000);
    // Comparing the sets fails both for a character that never came and for one outside the
    // alphabet.
    QCOMPARE(seen, QSet<char>(alphabet.cbegin(), alphabet.cend()));
}

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAnswerDecoding)
#include "tst_answer_decoding.moc"
