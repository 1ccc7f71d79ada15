/*
 * Checks an incremental parser of HTTP answers by feeding it raw bytes and collecting the body
 * through a callback, the sink. The table gives the bytes, whether the connection then closes, and
 * the expected outcome; one test replays each row with two piece sizes. A separate test lets the
 * sink refuse a piece, which must end the parse as failed.
 */
#include "http_response_parser.h"

#include <QtTest>

class TestHttpResponseParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void sinkCanStopTheBody();
};

void TestHttpResponseParser::parse_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("closeAfter"); // the peer closes after sending `wire`
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::addRow("content-length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << true
                                    << 200 << QByteArray("hello");
    QTest::addRow("bytes after the answer are ignored")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiEXTRA") << false << true << 200
        << QByteArray("hi");
    QTest::addRow("header names any case, no reason")
        << QByteArray("HTTP/1.1 404\r\ncontent-LENGTH: 1\r\n\r\nx") << false << true << 404 << QByteArray("x");
    QTest::addRow("empty body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false << true << 200
                                << QByteArray();
    // Chunk sizes are hexadecimal: 3 bytes, then A for 10, so 13 body bytes in all. The extension
    // after the semicolon and the trailer line must not reach the sink.
    QTest::addRow("chunked with extension and trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n")
        << false << true << 200 << QByteArray("abc0123456789");
    // With neither a length nor chunks, the close is what marks the end of the body, so here it
    // completes the answer.
    QTest::addRow("until close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << true << true << 200
                                 << QByteArray("all of it");
    QTest::addRow("interim 100 skipped") << QByteArray(
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")
                                         << false << true << 201 << QByteArray("ok");
    QTest::addRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << true << 204
                                     << QByteArray();
    // 4 of the 10 announced bytes arrive. They have already gone to the sink when the close turns
    // the answer into an error.
    QTest::addRow("cut short by length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf") << true
                                         << false << 200 << QByteArray("half");
    QTest::addRow("cut short in chunks") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab")
                                         << true << false << 200 << QByteArray("ab");
    QTest::addRow("closed before any byte") << QByteArray() << true << false << 0 << QByteArray();
    QTest::addRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << false << 0 << QByteArray();
    QTest::addRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false << false
                                     << 200 << QByteArray();
    QTest::addRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << false << false << 200 << QByteArray();
    QTest::addRow("head too large") << "HTTP/1.1 200 OK\r\nX: " + QByteArray(100 * 1024, 'a') << false << false << 0
                                    << QByteArray();
}

// Each answer is fed whole and then one byte at a time: the outcome must not
// depend on how the bytes arrive.
void TestHttpResponseParser::parse()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, closeAfter);
    QFETCH(bool, done);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    for (const int step : {int(wire.size()), 1}) {
        QByteArray received;
        HttpResponseParser parser([&](QByteArrayView piece) {
            received.append(piece);
            return true;
        });
        // The result of feed is ignored, so bytes keep coming after the parser is done or has
        // failed, and the body must not change then. The min shortens the last piece to what is
        // left.
        for (qsizetype i = 0; i < wire.size(); i += std::max(step, 1))
            parser.feed(QByteArrayView(wire).sliced(i, std::min<qsizetype>(std::max(step, 1), wire.size() - i)));
        if (closeAfter)
            parser.endOfStream();
        QCOMPARE(parser.isDone(), done);
        // A row that is not done must report an error, even when the peer has not closed.
        QCOMPARE(parser.error().isEmpty(), done);
        // A status of 0 in the table means that the status is not checked.
        if (status != 0)
            QCOMPARE(parser.head().status, status);
        QCOMPARE(received, body);
    }
}

void TestHttpResponseParser::sinkCanStopTheBody()
{
    int pieces = 0;
    // Accepts the first piece (1 < 2) and refuses the second (2 < 2 is false).
    HttpResponseParser parser([&](QByteArrayView) { return ++pieces < 2; });
    QVERIFY(parser.feed("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab"));
    // These two bytes would complete the announced 4, yet the refusal decides the outcome.
    QVERIFY(!parser.feed("cd"));
    QVERIFY(parser.stoppedBySink());
    QCOMPARE(parser.state(), HttpResponseParser::State::Failed);
}

QTEST_GUILESS_MAIN(TestHttpResponseParser)
#include "tst_http_response_parser.moc"
