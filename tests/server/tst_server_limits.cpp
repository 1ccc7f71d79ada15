// store-server as its own process at its limits: a stop in any phase ends
// it (during the start-up sweep, during a delete of a big tree), and with
// its descriptors short, uploads filling their cap leave room for commands.

#include "server_process.h"
#include "store_fixture.h"
#include "store_paths.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

QByteArray rawForm(quint16 port, const QByteArray &body)
{
    return "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(port)
        + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

// An upload of `size` bytes of which only the first half is sent.
std::unique_ptr<QTcpSocket> pausedUpload(quint16 port, const QByteArray &fileName, qsizetype size)
{
    const QByteArray body = uploadBody(testBoundary, QString(), fileName, QByteArray(size, 'u'));
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected())
        qFatal("can't connect to the store");
    socket->write("POST /kestrova/api.php HTTP/1.1\r\n" + hostField(port)
        + "Content-Type: multipart/form-data; boundary=" + testBoundary
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
    socket->waitForBytesWritten();
    return socket;
}

bool endsWithin(ServerProcess &server, int timeoutMs)
{
    return QTest::qWaitFor([&] { return server.process().state() == QProcess::NotRunning; }, timeoutMs);
}

} // namespace

class TestServerLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stopDuringStartUpSweep();
    void stopDuringABigDelete();
    void commandsFindASlotWhenUploadsFillTheirCap();
};

void TestServerLimits::stopDuringStartUpSweep()
{
    // Enough entries that the sweep takes a moment, leftovers among them.
    ServerProcess::Setup setup;
    setup.waitUntilServing = false;
    setup.prepareRoot = [](const QString &root) {
        makeTree(root + QStringLiteral("/tree"), 100, 200);
        for (int i = 0; i < 50; ++i)
            QFile(root + QStringLiteral("/tree/folder-0042/") + QString::fromStdString(store::makeUploadTempName()))
                .open(QIODevice::WriteOnly);
    };
    ServerProcess server(setup);
    // The caps line comes just before the sweep.
    QVERIFY2(server.waitForOutput("connections at once"), server.errorOutput().constData());
    QCOMPARE(::kill(pid_t(server.process().processId()), SIGTERM), 0);
    // Liveness, not speed: a lost signal leaves it serving for good.
    QVERIFY2(endsWithin(server, 10000), server.errorOutput().constData());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
}

void TestServerLimits::stopDuringABigDelete()
{
    ServerProcess::Setup setup;
    setup.prepareRoot = [](const QString &root) { makeTree(root + QStringLiteral("/big"), 100, 400); };
    ServerProcess server(setup);
    QVERIFY(server.started());
    const QString big = server.rootPath() + QStringLiteral("/big");

    QTcpSocket remover;
    remover.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(remover.waitForConnected());
    remover.write(rawForm(server.port(), "action=delete&path=big"));
    // Under way: some of its folders have gone.
    QTRY_VERIFY_WITH_TIMEOUT(entryCount(big) < 100, 30000);
    QCOMPARE(::kill(pid_t(server.process().processId()), SIGTERM), 0);
    QVERIFY2(endsWithin(server, 10000), server.errorOutput().constData());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
}

void TestServerLimits::commandsFindASlotWhenUploadsFillTheirCap()
{
    // Few descriptors: an upload holds three, so 40 paused uploads would leave
    // none for a command if they were all taken.
    ServerProcess::Setup setup;
    setup.descriptorLimit = 128;
    setup.prepareRoot = [](const QString &root) {
        QFile kept(root + QStringLiteral("/kept.txt"));
        if (!kept.open(QIODevice::WriteOnly) || kept.write("kept") != 4)
            qFatal("can't write kept.txt");
    };
    ServerProcess server(setup);
    QVERIFY(server.started());

    Sockets uploads;
    for (int i = 0; i < 40; ++i)
        uploads.push_back(pausedUpload(server.port(), "paused-" + QByteArray::number(i) + ".bin", 200000));
    // Those past the cap are told at once (or, past the few a refusal may
    // linger for, closed); the others wait for the rest of their body.
    std::vector<QByteArray> answers(uploads.size());
    auto settled = [&] {
        int open = 0;
        for (std::size_t i = 0; i < uploads.size(); ++i) {
            answers[i] += uploads[i]->readAll();
            open += answers[i].isEmpty() && uploads[i]->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        return open == server.uploadCap() && uploadTempFiles(server.rootPath()).size() == open;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), server.errorOutput().constData(), 30000);
    const int refused = int(std::count_if(
        answers.begin(), answers.end(), [](const QByteArray &answer) { return answer.startsWith("HTTP/1.1 503 "); }));
    QVERIFY(refused > 0);
    for (const QByteArray &answer : answers)
        QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 503 "), answer.constData());

    // Every command still finds a slot and its descriptors.
    QVERIFY(postForm(server.endpoint(), "action=list&path=", 10000).isSuccess());
    QVERIFY(postForm(server.endpoint(), "action=create_folder&path=&folder_name=made").isSuccess());
    QVERIFY(postForm(server.endpoint(), "action=rename&path=made&new_name=renamed").isSuccess());
    QVERIFY(postForm(server.endpoint(), "action=delete&path=renamed").isSuccess());
    const HttpAnswer download = postForm(server.endpoint(), "action=download&path=kept.txt");
    QCOMPARE(download.status, 200);
    QCOMPARE(download.body, "kept");
    QCOMPARE(uploadTempFiles(server.rootPath()).size(), server.uploadCap());
}

QTEST_GUILESS_MAIN(TestServerLimits)
#include "tst_server_limits.moc"
