// Requests that are not commands: each gets a clear 4xx, and the server
// keeps serving.

#include "store_fixture.h"

#include <QTest>

#include <memory>

// The table holds one malformed or misplaced request per row, and one test function sends them all
// and applies the same checks. The oversized part header stands apart because it has to go through
// sendRaw().
class TestServerBadRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too, so a row starts with an empty root and a new
    // server, whatever the row before it did.
    void init() { _store = std::make_unique<StoreFixture>(); }
    void cleanup() { _store.reset(); }

    void answeredWithA4xx_data();
    void answeredWithA4xx();
    void partHeaderOverTheLibraryLimit();

private:
    std::unique_ptr<StoreFixture> _store;
};

// Builds one part without the closing line, so rows can join parts in any order or leave the end
// off. Whatever is in extra lands on the content-disposition line, right after the name.
static QByteArray part(const QByteArray &name, const QByteArray &value, const QByteArray &extra = {})
{
    return "--" + testBoundary + "\r\ncontent-disposition: form-data; name=\"" + name + "\"" + extra + "\r\n\r\n"
        + value + "\r\n";
}

// The file name travels through extra, giving name="file"; filename="a.txt".
static QByteArray filePart(const QByteArray &fileName, const QByteArray &content)
{
    return part("file", content, "; filename=\"" + fileName + "\"");
}

// Set at program start from testBoundary, an inline variable that the header defines earlier in
// this unit, so it is ready by then.
static const QByteArray closing = "--" + testBoundary + "--\r\n";
static const QByteArray multipartType = "multipart/form-data; boundary=" + testBoundary;
static const QByteArray formType = "application/x-www-form-urlencoded";

void TestServerBadRequests::answeredWithA4xx_data()
{
    // The values streamed into each row must follow this order and these exact types; a string
    // literal for the verb, for instance, has to be wrapped in QByteArray.
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    const QString api = QStringLiteral("/kestrova/api.php");
    QTest::addRow("no action") << QByteArray("POST") << api << formType << QByteArray("path=") << 400;
    QTest::addRow("empty body") << QByteArray("POST") << api << formType << QByteArray() << 400;
    QTest::addRow("unknown action") << QByteArray("POST") << api << formType << QByteArray("action=chmod&path=") << 400;
    QTest::addRow("action in another case")
        << QByteArray("POST") << api << formType << QByteArray("action=LIST&path=") << 400;
    // Here path is absent, which differs from an empty one: "action=list&path=" is the valid
    // request that the tests use to check the server afterwards.
    QTest::addRow("missing path") << QByteArray("POST") << api << formType << QByteArray("action=list") << 400;
    QTest::addRow("missing folder_name") << QByteArray("POST") << api << formType
                                         << QByteArray("action=create_folder&path=") << 400;
    QTest::addRow("missing new_name") << QByteArray("POST") << api << formType << QByteArray("action=rename&path=a")
                                      << 400;
    // "zz" are not hex digits; the row after this has "%4", where the second digit is missing.
    QTest::addRow("bad percent escape") << QByteArray("POST") << api << formType << QByteArray("action=list&path=%zz")
                                        << 400;
    QTest::addRow("percent escape cut short")
        << QByteArray("POST") << api << formType << QByteArray("action=list&path=%4") << 400;
    QTest::addRow("pair without =") << QByteArray("POST") << api << formType << QByteArray("action=list&path") << 400;
    QTest::addRow("empty pair") << QByteArray("POST") << api << formType << QByteArray("action=list&&path=") << 400;
    // Both values are readable, yet the repeat itself must be refused instead of letting the first
    // or the last one win.
    QTest::addRow("field given twice") << QByteArray("POST") << api << formType
                                       << QByteArray("action=list&path=&path=..") << 400;
    QTest::addRow("upload as a form") << QByteArray("POST") << api << formType << QByteArray("action=upload&path=")
                                      << 400;
    // 70 * 1024 letters plus the 17 bytes of "action=list&path=" make 71697 bytes. The expected
    // status is 413, unlike the 400 for forms with wrong content.
    QTest::addRow("form over the limit") << QByteArray("POST") << api << formType
                                         << "action=list&path=" + QByteArray(70 * 1024, 'a') << 413;
    QTest::addRow("unknown content type")
        << QByteArray("POST") << api << QByteArray("text/plain") << QByteArray("action=list&path=") << 415;
    QTest::addRow("no content type") << QByteArray("POST") << api << QByteArray() << QByteArray("action=list&path=")
                                     << 415;
    QTest::addRow("GET") << QByteArray("GET") << api << QByteArray() << QByteArray() << 405;
    QTest::addRow("PUT with a body") << QByteArray("PUT") << api << formType << QByteArray("action=list&path=") << 405;
    QTest::addRow("DELETE") << QByteArray("DELETE") << api << QByteArray() << QByteArray() << 405;
    QTest::addRow("POST elsewhere") << QByteArray("POST") << QStringLiteral("/api.php") << formType
                                    << QByteArray("action=list&path=") << 404;
    // The address counts before the verb: GET gives 405 on the API path but 404 here.
    QTest::addRow("GET elsewhere") << QByteArray("GET") << QStringLiteral("/") << QByteArray() << QByteArray() << 404;

    // The body is delimited as usual, but the header doesn't name the boundary, so the parts can't
    // be found.
    QTest::addRow("multipart without boundary")
        << QByteArray("POST") << api << QByteArray("multipart/form-data") << part("action", "upload") + closing << 400;
    // The file part itself is complete and only the closing line is lacking. The upload must still
    // fail, and the snapshot check requires that no file stays behind.
    QTest::addRow("multipart without closing line")
        << QByteArray("POST") << api << multipartType
        << part("action", "upload") + part("path", "") + filePart("a.txt", "abc") << 400;
    QTest::addRow("multipart with thousands of parts")
        << QByteArray("POST") << api << multipartType << part("x", "y").repeated(5000) + closing << 400;
    QTest::addRow("multipart part without a name")
        << QByteArray("POST") << api << multipartType
        << "--" + testBoundary + "\r\ncontent-type: text/plain\r\n\r\nupload\r\n" + closing << 400;
    // All three parts are present and valid; only their order is wrong, with the file content
    // arriving ahead of its target folder.
    QTest::addRow("file before path") << QByteArray("POST") << api << multipartType
                                      << part("action", "upload") + filePart("a.txt", "abc") + part("path", "")
            + closing << 400;
    QTest::addRow("file before action") << QByteArray("POST") << api << multipartType
                                        << part("path", "") + filePart("a.txt", "abc") + part("action", "upload")
            + closing << 400;
    QTest::addRow("multipart list") << QByteArray("POST") << api << multipartType
                                    << part("action", "list") + part("path", "") + closing << 400;
    QTest::addRow("multipart without file")
        << QByteArray("POST") << api << multipartType << part("action", "upload") + part("path", "") + closing << 400;
    // The first file alone would make a good upload, so the second one must undo it: a.txt may not
    // remain either.
    QTest::addRow("two files") << QByteArray("POST") << api << multipartType
                               << part("action", "upload") + part("path", "") + filePart("a.txt", "a")
            + filePart("b.txt", "b") + closing
                               << 400;
    // 17 * 1024 is 17408 bytes in a single field. Unlike the oversized form, this is expected to
    // give 400, not 413.
    QTest::addRow("path field over the limit")
        << QByteArray("POST") << api << multipartType
        << part("action", "upload") + part("path", QByteArray(17 * 1024, 'p')) + filePart("a.txt", "a") + closing
        << 400;
    // The request is well formed and fails only because the folder doesn't exist, hence 404. The
    // 100000 bytes give the server a body of some size to deal with while it refuses.
    QTest::addRow("upload into a missing folder")
        << QByteArray("POST") << api << multipartType
        << part("action", "upload") + part("path", "nothere") + filePart("a.txt", QByteArray(100000, 'x')) + closing
        << 404;
}

void TestServerBadRequests::answeredWithA4xx()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Taken from the base folder, not the root, so "outside" and its marker are compared as well.
    const auto before = snapshot(_store->basePath());

    QUrl url = _store->endpoint();
    // Only the path is replaced; the host and the port of this row's server stay.
    url.setPath(path);
    const HttpAnswer answer = sendRequest(url, verb, contentType, body);
    QCOMPARE(answer.status, status);
    // Holds for wrong addresses and verbs too: each refusal must be a JSON error with a message,
    // not a bare status or an HTML page.
    QCOMPARE(answer.contentType, "application/json; charset=utf-8");
    QVERIFY(answer.isError());
    QVERIFY(!answer.json()["message"].toString().isEmpty());

    // Hidden files are part of the snapshot, so a temporary upload file left behind fails the row
    // just as a changed file would.
    QCOMPARE(snapshot(_store->basePath()), before);
    // An ordinary listing must still succeed on the same server after the bad request.
    QVERIFY(postForm(_store->endpoint(), "action=list&path=").isSuccess());
}

void TestServerBadRequests::partHeaderOverTheLibraryLimit()
{
    // A part header block over 8 KiB ends the parse; the rest of the body is
    // read and dropped, and the answer goes out before the connection closes.
    const QByteArray body = part("action", "upload", "; x=\"" + QByteArray(100 * 1024, 'h') + "\"") + closing;
    // The 100 * 1024 filler bytes are far over the 8192 allowed for a part header. Content-Length
    // covers the whole body, so the server can tell how much is left to read before it closes.
    const HttpAnswer answer = sendRaw(_store->port(),
        "POST /kestrova/api.php HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(_store->port())
            + "\r\nContent-Type: " + multipartType
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(answer.status, 400);
    QVERIFY(answer.isError());
    QVERIFY(postForm(_store->endpoint(), "action=list&path=").isSuccess());
}

// No GUI is needed, but a core application is: sendRequest() relies on its event loop.
QTEST_GUILESS_MAIN(TestServerBadRequests)
#include "tst_server_bad_requests.moc"
