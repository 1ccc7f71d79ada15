// store-server as its own process under clients that attack the engine:
// its memory stays bounded and a list is still answered at once; slow
// clients delay nobody; SIGTERM ends it within 5 s; its port is its own.

#include "server_process.h"
#include "store_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// What the test allows the server's peak RSS, whatever 16 hostile clients of
// one kind send: the process's own ~4 MiB and the README's bound per
// connection (192 KiB) 16 times, with room. Measured: 4-6 MiB.
constexpr qint64 peakRssLimitKiB = 16 * 1024;
constexpr int hostileConnections = 16;
constexpr qsizetype bytesPerConnection = 1 << 20;
// A list must come back within this while the attack goes on.
constexpr int listDeadlineMs = 1000;

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

Sockets openConnections(quint16 port, int count)
{
    Sockets sockets;
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    for (const auto &socket : sockets) {
        if (!socket->waitForConnected())
            qFatal("can't connect to the store");
    }
    return sockets;
}

int stillConnected(const Sockets &sockets)
{
    int open = 0;
    for (const auto &socket : sockets)
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

QByteArray multipartHead(quint16 port, qint64 length)
{
    return "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(port)
        + "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

} // namespace

class TestServerHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void memoryBoundedUnderHostileClients_data();
    void memoryBoundedUnderHostileClients();
    void slowClientsDelayNobody();
    void connectionsPastTheCapAreClosed();
    void headMustArriveInTime();
    void sigtermEndsWithASlowClient();
    void secondServerOnThePortFailsClearly();
    void secondServerOnTheRootFailsClearly();
    void allowHostAddsANameOnly();
};

void TestServerHostile::memoryBoundedUnderHostileClients_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<bool>("cutOff");

    // "%1" stands for the store's Host field.
    QTest::addRow("request line without LF") << QByteArray("POST /") << QByteArray("a") << true;
    QTest::addRow("one endless header line")
        << QByteArray("POST /kestrova/api.php HTTP/1.1\r\nX-Long: ") << QByteArray("a") << true;
    QTest::addRow("many short header lines")
        << QByteArray("POST /kestrova/api.php HTTP/1.1\r\n") << QByteArray("a:b\r\n") << true;
    QTest::addRow("endless chunk-size line")
        << QByteArray("POST /kestrova/api.php HTTP/1.1\r\n%1Content-Type: application/x-www-form-urlencoded\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n1;")
        << QByteArray("a") << true;
    QTest::addRow("junk after a multipart boundary") << QByteArray("%M--b\r\n") << QByteArray("junk ") << false;
    QTest::addRow("filename parameters in a part header")
        << QByteArray("%M--b\r\ncontent-disposition: form-data; name=\"file\"")
        << QByteArray(";filename=\"\";filename*=") << false;
    QTest::addRow("form body over its limit")
        << QByteArray("POST /kestrova/api.php HTTP/1.1\r\n%1Content-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 1073741824\r\n\r\naction=list&path=")
        << QByteArray("a") << false;
    QTest::addRow("one byte, then silence") << QByteArray("P") << QByteArray() << false;
}

void TestServerHostile::memoryBoundedUnderHostileClients()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory and quarantine are most of the RSS there
    // (25-36 MiB measured): the bound is held by the normal build's run.
    QSKIP("resident memory under AddressSanitizer is the sanitizer's, not the store's");
#endif
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, filler);
    QFETCH(bool, cutOff);
    ServerProcess server;
    QVERIFY(server.started());
    start.replace("%1", hostField(server.port())).replace("%M", multipartHead(server.port(), 1LL << 30));
    const QByteArray load = filler.isEmpty() ? QByteArray() : filler.repeated(bytesPerConnection / filler.size());

    Sockets sockets = openConnections(server.port(), hostileConnections);
    for (const auto &socket : sockets)
        socket->write(start + load);
    // Until the server has taken it all, or has cut the connection off.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sockets.begin(), sockets.end(),
                                 [](const auto &socket) {
                                     return socket->bytesToWrite() == 0
                                         || socket->state() != QAbstractSocket::ConnectedState;
                                 }),
        60000);
    if (cutOff)
        QTRY_COMPARE_WITH_TIMEOUT(stillConnected(sockets), 0, 15000);

    const HttpAnswer list = postForm(server.endpoint(), "action=list&path=", listDeadlineMs);
    QCOMPARE(list.status, 200);
    QVERIFY(list.isSuccess());
    const qint64 peak = server.peakRssKiB();
    qInfo("peak RSS %lld KiB (now %lld KiB), %d of %d connections still open", peak, server.rssKiB(),
        stillConnected(sockets), hostileConnections);
    QVERIFY(peak > 0);
    QVERIFY2(peak < peakRssLimitKiB, qPrintable(QStringLiteral("peak RSS %1 KiB").arg(peak)));
}

void TestServerHostile::slowClientsDelayNobody()
{
    ServerProcess server;
    QVERIFY(server.started());
    // One byte every now and then, or half a head: each holds a connection.
    Sockets slow = openConnections(server.port(), 64);
    for (std::size_t i = 0; i < slow.size(); ++i) {
        slow[i]->write(
            i % 2 ? QByteArray("P") : "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(server.port()) + "Content-Le");
        QVERIFY(slow[i]->waitForBytesWritten());
    }
    for (int round = 0; round < 3; ++round) {
        for (const auto &socket : slow)
            socket->write("X");
        const HttpAnswer list = postForm(server.endpoint(), "action=list&path=", listDeadlineMs);
        QCOMPARE(list.status, 200);
    }
    QCOMPARE(stillConnected(slow), 64);
}

void TestServerHostile::connectionsPastTheCapAreClosed()
{
    ServerProcess server;
    QVERIFY(server.started());
    // The cap (512 unless descriptors are short) is held; the connections
    // past it are closed at once.
    const int cap = server.connectionCap();
    QVERIFY2(cap > 0, server.errorOutput().constData());
    Sockets held = openConnections(server.port(), cap);
    for (const auto &socket : held)
        socket->write("P");
    Sockets extra = openConnections(server.port(), 8);
    QTRY_COMPARE_WITH_TIMEOUT(stillConnected(extra), 0, 10000);
    QCOMPARE(stillConnected(held), cap);
    // Once some go, the store takes new connections again.
    held.resize(std::size_t(cap) - 12);
    QTRY_VERIFY_WITH_TIMEOUT(postForm(server.endpoint(), "action=list&path=", 1000).isSuccess(), 10000);
}

void TestServerHostile::headMustArriveInTime()
{
    ServerProcess server;
    QVERIFY(server.started());
    // Half a head, a byte now and then: the head's 10 s run out all the same,
    // and the connection is closed (the log says 408).
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(slow.waitForConnected());
    slow.write("POST /kestrova/api.php HTTP/1.1\r\n");
    QVERIFY(QTest::qWaitFor(
        [&] {
            slow.write("X");
            return slow.state() != QAbstractSocket::ConnectedState;
        },
        20000));
    QTRY_VERIFY(server.errorOutput().contains(" 408 "));
    QVERIFY(postForm(server.endpoint(), "action=list&path=").isSuccess());
}

void TestServerHostile::sigtermEndsWithASlowClient()
{
    ServerProcess server;
    QVERIFY(server.started());
    // An upload that stalls half way: its temporary file exists.
    const QByteArray body = uploadBody("b", QString(), "stalled.bin", QByteArray(200000, 'x'));
    QTcpSocket upload;
    upload.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(upload.waitForConnected());
    upload.write(multipartHead(server.port(), body.size()) + body.left(body.size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(!uploadTempFiles(server.rootPath()).isEmpty(), 10000);
    Sockets idle = openConnections(server.port(), 8);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(server.process().processId()), SIGTERM), 0);
    // Up to 5 s for the stalled request, with a margin for a busy machine.
    QVERIFY2(server.process().state() == QProcess::NotRunning || server.process().waitForFinished(8000),
        server.errorOutput().constData());
    qInfo("ended %lld ms after SIGTERM", clock.elapsed());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QVERIFY(uploadTempFiles(server.rootPath()).isEmpty());
    QVERIFY(!QFile::exists(server.rootPath() + QStringLiteral("/stalled.bin")));
}

void TestServerHostile::secondServerOnThePortFailsClearly()
{
    ServerProcess first;
    QVERIFY(first.started());
    ServerProcess second({}, first.port());
    QVERIFY(!second.started());
    QVERIFY(second.process().state() == QProcess::NotRunning || second.process().waitForFinished());
    QCOMPARE(second.process().exitCode(), 1);
    QVERIFY2(second.errorOutput().contains("already in use"), second.errorOutput().constData());
    QVERIFY(postForm(first.endpoint(), "action=list&path=").isSuccess());
}

void TestServerHostile::secondServerOnTheRootFailsClearly()
{
    ServerProcess first;
    QVERIFY(first.started());
    // An upload the first one is receiving: its temporary file exists.
    const QByteArray body = uploadBody("b", QString(), "live.bin", QByteArray(200000, 'x'));
    QTcpSocket upload;
    upload.connectToHost(QHostAddress::LocalHost, first.port());
    QVERIFY(upload.waitForConnected());
    upload.write(multipartHead(first.port(), body.size()) + body.left(body.size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(!uploadTempFiles(first.rootPath()).isEmpty(), 10000);

    // Another port, the same folder.
    ServerProcess second({QStringLiteral("--root"), first.rootPath()});
    QVERIFY(!second.started());
    QVERIFY(second.process().state() == QProcess::NotRunning || second.process().waitForFinished());
    QCOMPARE(second.process().exitCode(), 1);
    QVERIFY2(
        second.errorOutput().contains("another store server is already serving"), second.errorOutput().constData());

    QVERIFY(!uploadTempFiles(first.rootPath()).isEmpty());
    upload.write(body.mid(body.size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(upload.bytesAvailable() > 0, 10000);
    QVERIFY(upload.readAll().startsWith("HTTP/1.1 200"));
    QCOMPARE(QFileInfo(first.rootPath() + QStringLiteral("/live.bin")).size(), 200000);
}

void TestServerHostile::allowHostAddsANameOnly()
{
    ServerProcess server({QStringLiteral("--allow-host"), QStringLiteral("store.example")});
    QVERIFY(server.started());
    auto statusFor = [&](const QByteArray &host) {
        const QByteArray body = "action=list&path=";
        return sendRaw(server.port(),
            "POST /kestrova/api.php HTTP/1.1\r\nHost: " + host + ':' + QByteArray::number(server.port())
                + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body)
            .status;
    };
    QCOMPARE(statusFor("store.example"), 200);
    QCOMPARE(statusFor("STORE.example"), 200);
    QCOMPARE(statusFor("other.example"), 403);
    QCOMPARE(statusFor("127.0.0.1"), 200);
}

QTEST_GUILESS_MAIN(TestServerHostile)
#include "tst_server_hostile.moc"
