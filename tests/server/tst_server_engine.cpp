// The engine's own rules, over real sockets: requests a web page could make
// are refused, the program's own are served; encoded bodies are refused; a
// Range is ignored; the log keeps outside text from reaching a terminal.

#include "store_fixture.h"

#include <QTest>

#include <memory>

class TestServerEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { _store = std::make_unique<StoreFixture>(); }
    void cleanup() { _store.reset(); }

    void crossSiteAndRebindingRefused_data();
    void crossSiteAndRebindingRefused();
    void rangeIsIgnored();
    void logLineEscapesOutsideText();
    void logFieldsAreCut();

private:
    QByteArray deleteRequest(const QByteArray &fields) const;

    std::unique_ptr<StoreFixture> _store;
};

QByteArray TestServerEngine::deleteRequest(const QByteArray &fields) const
{
    const QByteArray body = "action=delete&path=victim.txt";
    return "POST /kestrova/api.php HTTP/1.1\r\n" + fields
        + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

void TestServerEngine::crossSiteAndRebindingRefused_data()
{
    // "%1" stands for the store's port.
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("status");

    const QByteArray host = "Host: 127.0.0.1:%1\r\n";
    QTest::addRow("the program's own request") << host << 200;
    QTest::addRow("localhost") << QByteArray("Host: localhost:%1\r\n") << 200;
    QTest::addRow("IPv6 literal") << QByteArray("Host: [::1]:%1\r\n") << 200;
    QTest::addRow("host name in another case") << QByteArray("Host: LOCALHOST:%1\r\n") << 200;
    QTest::addRow("Sec-Fetch-Site same-origin") << host + "Sec-Fetch-Site: same-origin\r\n" << 200;
    QTest::addRow("Sec-Fetch-Site none") << host + "Sec-Fetch-Site: none\r\n" << 200;

    QTest::addRow("Origin of a web page") << host + "Origin: https://evil.example\r\n" << 403;
    QTest::addRow("Origin null (sandboxed page)") << host + "Origin: null\r\n" << 403;
    QTest::addRow("empty Origin") << host + "Origin: \r\n" << 403;
    QTest::addRow("Sec-Fetch-Site cross-site") << host + "Sec-Fetch-Site: cross-site\r\n" << 403;
    QTest::addRow("Sec-Fetch-Site same-site") << host + "Sec-Fetch-Site: same-site\r\n" << 403;
    QTest::addRow("rebinding host name") << QByteArray("Host: rebind.evil.example:%1\r\n") << 403;
    QTest::addRow("host name without port") << QByteArray("Host: rebind.evil.example\r\n") << 403;
    QTest::addRow("address with another port") << QByteArray("Host: 127.0.0.1:1\r\n") << 403;
    QTest::addRow("address without port") << QByteArray("Host: 127.0.0.1\r\n") << 403;
    QTest::addRow("no Host") << QByteArray() << 403;
    QTest::addRow("two Host fields") << host + host << 403;
    QTest::addRow("Content-Encoding gzip") << host + "Content-Encoding: gzip\r\n" << 415;
    QTest::addRow("Content-Encoding identity") << host + "Content-Encoding: identity\r\n" << 415;
}

void TestServerEngine::crossSiteAndRebindingRefused()
{
    QFETCH(QByteArray, fields);
    QFETCH(int, status);
    _store->writeFile(QStringLiteral("victim.txt"), "still here");
    const auto before = snapshot(_store->basePath());

    const HttpAnswer answer
        = sendRaw(_store->port(), deleteRequest(QByteArray(fields).replace("%1", QByteArray::number(_store->port()))));
    QCOMPARE(answer.status, status);
    if (status == 200) {
        QVERIFY(answer.isSuccess());
        QVERIFY(!_store->exists(QStringLiteral("victim.txt")));
    } else {
        QVERIFY(answer.isError());
        QCOMPARE(snapshot(_store->basePath()), before);
    }
}

void TestServerEngine::rangeIsIgnored()
{
    const QByteArray content = awkwardBytes(100000);
    _store->writeFile(QStringLiteral("whole.bin"), content);
    const QByteArray body = "action=download&path=whole.bin";
    const HttpAnswer answer = sendRaw(_store->port(),
        "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(_store->port())
            + "Range: bytes=0-9\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, "application/octet-stream");
    QCOMPARE(answer.body.size(), content.size());
    QCOMPARE(answer.body, content);
}

void TestServerEngine::logLineEscapesOutsideText()
{
    // A terminal escape sequence, a C1 control, a bidi override, a zero-width
    // space and a byte that is not UTF-8.
    const QByteArray path = "a\x1b[2J\xc2\x9b\xe2\x80\xaetxt.exe\xe2\x80\x8b\xff\"b";
    QCOMPARE(postForm(_store->endpoint(), "action=list&path=" + path.toPercentEncoding()).status, 400);
    QTRY_COMPARE(_store->logLines().size(), 1);
    const QByteArray line = _store->logLines().constFirst().toUtf8();
    const QByteArray expected = " list \"a\\x1B[2J\\u{009B}\\u{202E}txt.exe\\u{200B}\\xFF\\\"b\" 400 ";
    QVERIFY2(line.contains(expected), line.constData());
    for (const char c : line)
        QVERIFY2(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, line.constData());
}

void TestServerEngine::logFieldsAreCut()
{
    // A refused path near the body's cap: 256 bytes of it and its length,
    // not all of it escaped four times over.
    const QByteArray path = QByteArray(20000, '\x01');
    QCOMPARE(postForm(_store->endpoint(), "action=list&path=" + path.toPercentEncoding()).status, 400);
    QTRY_COMPARE(_store->logLines().size(), 1);
    const QByteArray line = _store->logLines().constFirst().toUtf8();
    QVERIFY2(line.contains(" list \"" + QByteArray("\\x01").repeated(256) + "…(20000 bytes)\" 400 "),
        line.left(300).constData());
    QVERIFY(line.size() < 1200);
}

QTEST_GUILESS_MAIN(TestServerEngine)
#include "tst_server_engine.moc"
