// Listing answers read in one pass: what each tricky document gives, and
// that whatever it holds costs no stack.

#include "listing_answer.h"

#include <QtTest>

// Both tests hand raw bytes to decodeListingAnswer. The first compares the whole result, rows
// included; the second checks only whether the document was accepted and, if not, that nesting was
// the reason.
class TestListingAnswer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trickyDocuments_data();
    void trickyDocuments();
    void nestingLimit_data();
    void nestingLimit();
};

namespace {

// The rows as "name|path|size" texts, folders first, each marked.
QStringList rowTexts(const Listing &listing)
{
    QStringList texts;
    // Folders and files share this formatting, so a folder's size shows up too. The mark tells
    // which list a row came from, since the texts end up in one flat list.
    auto add = [&texts](const ListingRows &rows, const char *mark) {
        for (qsizetype row = 0; row < rows.size(); ++row) {
            // NaN stands for a row without a usable size and is written as "-". 17 significant
            // digits are enough to tell any two doubles apart, so a rounding difference would
            // show.
            const double size = rows.fileSize(row);
            texts.append(QLatin1String(mark) + rows.name(row) + u'|' + rows.path(row) + u'|'
                + (std::isnan(size) ? u"-"_qs : QString::number(size, 'g', 17)));
        }
    };
    add(listing.folders, "D:");
    add(listing.files, "F:");
    return texts;
}

// Builds a successful answer around two pieces of JSON text. They are inserted as they are, so a
// row can pass malformed JSON on purpose.
QByteArray wrapped(const QByteArray &folders, const QByteArray &files = "[]")
{
    return R"({"status":"success","data":{"folders":)" + folders + R"(,"files":)" + files + "}}";
}

} // namespace

void TestListingAnswer::trickyDocuments_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("isListing"); // false: a failure
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<QStringList>("rows");

    const QByteArray json = "application/json";
    // Builds the expected text without its mark. It takes UTF-8, which cannot carry a lone
    // surrogate, so the row that needs one spells out a UTF-16 literal instead.
    auto row = [](const char *name, const char *path, const char *size = "-") {
        return QString::fromUtf8(name) + u'|' + QString::fromUtf8(path) + u'|' + QString::fromUtf8(size);
    };
    QTest::addRow("escapes") << json << wrapped(R"([{"name":"a\"b\\c\/d\n\t","path":"p\u0041\u00e9"}])") << true << true
                             << true << QStringList{u"D:"_qs + row("a\"b\\c/d\n\t", "pAé")};
    // The backslash is dropped and the letter kept, so \x\q gives xq. The empty path does not drop
    // the row, while an empty name does, as a later row shows.
    QTest::addRow("unknown escape is the letter") << json << wrapped(R"([{"name":"\x\q","path":""}])") << true << true
                                                  << true << QStringList{u"D:"_qs + row("xq", "")};
    QTest::addRow("surrogate pair") << json << wrapped(R"([{"name":"\ud83d\ude00","path":"s"}])") << true << true
                                    << true << QStringList{u"D:"_qs + row("😀", "s")};
    // In the path the first D83D has no partner and stays alone, while the second pairs with DE00.
    // The expected literal is split before the b because b is a hex digit and would otherwise be
    // read as part of \xD800.
    QTest::addRow("lone surrogates are kept")
        << json << wrapped(R"([{"name":"a\ud800b\udc00","path":"\ud83d\ud83d\ude00"}])") << true << true << true
        << QStringList{u"D:"_qs
               + QStringLiteral(u"a\xD800"
                                "b\xDC00|\xD83D😀|-")};
    // Unlike \x and \q above, a backslash before a byte outside ASCII fails the whole document.
    QTest::addRow("escape of a non-ascii letter")
        << json << wrapped("[{\"name\":\"\\\xC3\xA9\",\"path\":\"\"}]") << false << false << false << QStringList();
    QTest::addRow("short \\u") << json << wrapped(R"([{"name":"\u12G4","path":""}])") << false << false << false
                               << QStringList();
    QTest::addRow("latin-1 bytes") << QByteArray("text/html")
                                   << wrapped("[{\"name\":\"Kl\xF6s\xFCr\",\"path\":\"\xE9\"}]") << true << true << true
                                   << QStringList{u"D:"_qs + row("Klösür", "é")};
    // The content type decides the decoding, even when the bytes are valid UTF-8: ö is C3 B6,
    // which becomes two letters.
    QTest::addRow("utf-8 as latin-1 doubles letters")
        << QByteArray("text/html") << wrapped(R"([{"name":"ö","path":"ö"}])") << true << true << true
        << QStringList{u"D:"_qs + QStringLiteral(u"\u00C3\u00B6|\u00C3\u00B6|-")};
    // A later member replaces the earlier value whole, without merging: the folder "old"
    // disappears with the first data object, and y with the first files array. The last size of z
    // is a string, so the row has no size although a number came before it.
    QTest::addRow("duplicate members: the last counts")
        << json
        << QByteArray(R"({"status":"error","data":{"folders":[{"name":"old","path":"o"}]},"status":"success",)"
                      R"("data":{"files":[{"name":"x","name":"y","path":"p","size":"1","size":2048}],)"
                      R"("files":[{"name":"z","path":"q","size":1,"size":"1"}],"folders":[{"name":"a","path":"b"}]}})")
        << true << true << true << QStringList{u"D:"_qs + row("a", "b"), u"F:"_qs + row("z", "q")};
    // The earlier "success" is not used as a fallback. The document still counts as a listing,
    // just not a succeeded one.
    QTest::addRow("last status is not a string")
        << json << QByteArray(R"({"status":"success","status":1,"data":{}})") << true << false << true << QStringList();
    QTest::addRow("escaped member names count")
        << json << QByteArray(R"({"st\u0061tus":"succ\u0065ss","data":{"folders":[{"n\u0061me":"a","path":"b"}]}})")
        << true << true << true << QStringList{u"D:"_qs + row("a", "b")};
    // An entry is dropped when it is not an object, its name is empty or not a string, or its path
    // is missing or not a string. A size of the wrong type costs only the size: f and g stay.
    QTest::addRow("wrong types are left out")
        << json
        << wrapped(R"([1,"a",null,[],{"name":"","path":"p"},{"name":1,"path":"p"},{"name":"n"},{"name":"k","path":{}},)"
                   R"({"name":"ok","path":"p","size":5}])",
               R"([{"name":"f","path":"p","size":true},{"name":"g","path":"p","size":[1]},{"name":"h","path":"p"}])")
        << true << true << true
        << QStringList{u"D:"_qs + row("ok", "p", "5"), u"F:"_qs + row("f", "p"), u"F:"_qs + row("g", "p"),
               u"F:"_qs + row("h", "p")};
    // The data object itself is present, so hasData stays true with no rows; in the next row data
    // is an array and hasData is false.
    QTest::addRow("arrays of the wrong type are empty")
        << json << QByteArray(R"({"status":"success","data":{"folders":{},"files":"x"}})") << true << true << true
        << QStringList();
    QTest::addRow("data not an object") << json << QByteArray(R"({"status":"success","data":[]})") << true << true
                                        << false << QStringList();
    // A fraction without a leading digit is accepted, and the 30-digit integer is rounded to the
    // nearest double.
    QTest::addRow("numbers as QJsonDocument reads them")
        << json
        << wrapped("[]",
               R"([{"name":"a","path":"","size":-0},{"name":"b","path":"","size":-0.0},)"
               R"({"name":"c","path":"","size":1.5e3},{"name":"d","path":"","size":.5},)"
               R"({"name":"e","path":"","size":123456789012345678901234567890}])")
        << true << true << true
        << QStringList{u"F:"_qs + row("a", "", "0"), u"F:"_qs + row("b", "", "0"), u"F:"_qs + row("c", "", "1500"),
               u"F:"_qs + row("d", "", "0.5"), u"F:"_qs + row("e", "", "1.2345678901234568e+29")};
    // 1e400 is beyond the range of a double (about 1.8e308). That fails the whole document rather
    // than leaving the size out.
    QTest::addRow("number too big") << json << wrapped("[]", R"([{"name":"a","path":"","size":1e400}])") << false
                                    << false << false << QStringList();
    // Underflow is an error too, not a zero, even in a member the listing does not use.
    QTest::addRow("number too small") << json << QByteArray(R"({"x":1e-400})") << false << false << false
                                      << QStringList();
    QTest::addRow("leading zero") << json << QByteArray(R"({"x":01})") << false << false << false << QStringList();
    // The first entry is complete, yet no row is expected: a syntax error discards what was read
    // before it.
    QTest::addRow("trailing comma") << json << wrapped(R"([{"name":"a","path":""},])") << false << false << false
                                    << QStringList();
    QTest::addRow("missing separator") << json << QByteArray(R"({"x":[1 2]})") << false << false << false
                                       << QStringList();
    QTest::addRow("form feed is not white space")
        << json << QByteArray("\f{}") << false << false << false << QStringList();
    QTest::addRow("raw control characters pass") << json << wrapped("[{\"name\":\"a\x01\x7F\",\"path\":\"\"}]") << true
                                                 << true << true << QStringList{u"D:"_qs + row("a\x01\x7F", "")};
    // Two marks are skipped and a third is an error. The empty object is a listing with neither
    // success nor data.
    QTest::addRow("two byte order marks")
        << json << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{}") << true << false << false << QStringList();
    QTest::addRow("three byte order marks")
        << json << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF{}") << false << false << false << QStringList();
    QTest::addRow("top-level array") << json << QByteArray("[{}]") << false << false << false << QStringList();
    QTest::addRow("garbage after the object") << json << QByteArray("{}x") << false << false << false << QStringList();
    QTest::addRow("unterminated string") << json << QByteArray(R"({"x":"abc)") << false << false << false
                                         << QStringList();
}

void TestListingAnswer::trickyDocuments()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, isListing);
    QFETCH(bool, succeeded);
    QFETCH(bool, hasData);
    QFETCH(QStringList, rows);

    const ListingAnswer answer = decodeListingAnswer(contentType, body);
    QCOMPARE(answer.kind, isListing ? ListingAnswer::Kind::Listing : ListingAnswer::Kind::Failure);
    QCOMPARE(answer.error.isEmpty(), isListing);
    // These checks run for failures as well, so a failed decode must leave both flags false and
    // the rows empty.
    QCOMPARE(answer.listing.succeeded, succeeded);
    QCOMPARE(answer.listing.hasData, hasData);
    QCOMPARE(rowTexts(answer.listing), rows);
}

void TestListingAnswer::nestingLimit_data()
{
    QTest::addColumn<int>("depth"); // containers, the document's own object included
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("1024 arrays") << 1024 << QByteArray("[") << QByteArray("]") << true;
    QTest::addRow("1025 arrays") << 1025 << QByteArray("[") << QByteArray("]") << false;
    QTest::addRow("1024 objects") << 1024 << QByteArray(R"({"a":)") << QByteArray("}") << true;
    QTest::addRow("1025 objects") << 1025 << QByteArray(R"({"a":)") << QByteArray("}") << false;
    // Without closing brackets the document is also incomplete, but the expected error is still
    // the nesting one, so the limit has to act before the end of input is reached.
    QTest::addRow("a million arrays, unclosed") << 1000000 << QByteArray("[") << QByteArray() << false;
    QTest::addRow("a million objects, unclosed") << 1000000 << QByteArray(R"({"a":)") << QByteArray() << false;
}

// The nesting QJsonDocument allows still parses; one level more, or a
// million, fails without a crash.
void TestListingAnswer::nestingLimit()
{
    QFETCH(int, depth);
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    QFETCH(bool, accepted);

    // The outer object is one level, hence depth - 1: for 1024 the text opens 1023 more containers
    // around the number 1.
    const QByteArray body = R"({"x":)" + open.repeated(depth - 1) + "1" + close.repeated(depth - 1) + "}";
    const ListingAnswer answer = decodeListingAnswer("application/json", body);
    QCOMPARE(answer.kind, accepted ? ListingAnswer::Kind::Listing : ListingAnswer::Kind::Failure);
    // The message is checked because a different syntax error would also give a Failure and hide a
    // limit that no longer works.
    if (!accepted)
        QVERIFY2(answer.error.contains(u"too deeply nested"_qs), qPrintable(answer.error));
}

QTEST_GUILESS_MAIN(TestListingAnswer)
#include "tst_listing_answer.moc"
