// A store whose connection ends in the middle of a transfer: the client
// reports a failure with its console line, leaves no file or temporary file
// behind, and never waits for ever.

#include "api_service.h"
#include "endpoint.h"
#include "stdout_capture.h"
#include "wine.h"

#include "local_files.h"

#include <QCoroTask>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#ifdef _WIN32
#include <winsock2.h>
using NativeSocket = SOCKET;
constexpr int shutWrite = SD_SEND;
#else
#include <sys/socket.h>
using NativeSocket = int;
constexpr int shutWrite = SHUT_WR;
#endif

namespace {

/// How the peer ends a connection.
enum class Ending {
    Close, ///< an orderly close (FIN) once its answer is out
    Reset, ///< a reset (RST): unsent bytes are dropped
    StopReading, ///< half-closes (FIN) but keeps the connection, reading nothing more
};

/// A loopback peer that takes one request, reads `bodyToRead` bytes of its
/// body (all of it when negative), sends `answer` and ends the connection.
class CuttingPeer : public QObject
{
public:
    CuttingPeer(const QByteArray &answer, qint64 bodyToRead, Ending ending)
        : m_answer(answer)
        , m_bodyToRead(bodyToRead)
        , m_ending(ending)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl endpoint() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/api.php").arg(m_server.serverPort()));
    }
    bool hasCut() const { return m_cut; }
    qint64 bodyReceived() const { return m_bodyReceived; }
    qint64 bodyAnnounced() const { return m_bodyAnnounced; }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        if (m_cut)
            return;
        m_received += socket->readAll();
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        for (const QByteArray &line : m_received.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                m_bodyAnnounced = line.mid(15).trimmed().toLongLong();
        }
        m_bodyReceived = m_received.size() - headEnd - 4;
        const qint64 wanted = m_bodyToRead < 0 ? m_bodyAnnounced : m_bodyToRead;
        if (m_bodyReceived < wanted)
            return;

        m_cut = true;
        socket->write(m_answer);
        switch (m_ending) {
        case Ending::Close:
            socket->disconnectFromHost();
            break;
        case Ending::Reset: {
            socket->flush();
            const linger now{1, 0};
            setsockopt(NativeSocket(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                       reinterpret_cast<const char *>(&now), sizeof now);
            socket->abort();
            break;
        }
        case Ending::StopReading:
            socket->flush();
            socket->setReadBufferSize(1); // Qt stops taking bytes from the kernel, which stops the sender
            shutdown(NativeSocket(socket->socketDescriptor()), shutWrite);
            break;
        }
    }

    QTcpServer m_server;
    QByteArray m_answer;
    qint64 m_bodyToRead;
    Ending m_ending;
    QByteArray m_received;
    qint64 m_bodyReceived = 0;
    qint64 m_bodyAnnounced = -1;
    bool m_cut = false;
};

// Runs `task` to its end on the event loop; no value if it has not ended
// within a generous bound, which is the failure these tests look for.
std::optional<bool> finishes(QCoro::Task<bool> task)
{
    auto outcome = std::make_shared<std::optional<bool>>();
    [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> outcome) -> QCoro::Task<> {
        *outcome = co_await task;
    }(std::move(task), outcome);
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 60000))
        return std::nullopt;
    return *outcome;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestCutConnections : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { EndpointTesting::overrideEndpointUrl({}); }

    void downloadCutOff_data();
    void downloadCutOff();
    void uploadCutOff_data();
    void uploadCutOff();
};

void TestCutConnections::downloadCutOff_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Ending>("ending");

    const QByteArray mib(1024 * 1024, 'd');
    const QByteArray lengthHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(4 * mib.size()) + "\r\n\r\n";
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = QByteArray::number(mib.size(), 16) + "\r\n" + mib + "\r\n";

    QTest::addRow("inside the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << Ending::Close;
    QTest::addRow("right after the head") << lengthHead << Ending::Close;
    QTest::addRow("a quarter in, reset") << lengthHead + mib << Ending::Reset;
    QTest::addRow("chunked, between chunks") << chunkedHead + chunk + chunk << Ending::Close;
    QTest::addRow("chunked, inside a chunk") << chunkedHead + chunk + chunk.left(1000) << Ending::Close;
    QTest::addRow("chunked, before the last chunk's line break") << chunkedHead + chunk + "0\r\n" << Ending::Close;
}

// Also covered elsewhere: a Content-Length body cut by an orderly close
// (tst_api_service). Here the cut falls in the head, in chunked bodies, and
// comes as a reset.
void TestCutConnections::downloadCutOff()
{
    QFETCH(QByteArray, answer);
    QFETCH(Ending, ending);
    // Wine gives the client no error for a peer's reset: the transfer waits
    // for its time-out there. Windows reports WSAECONNRESET at once.
    if (ending == Ending::Reset && runsUnderWine())
        QSKIP("wine reports no connection reset to the client");

    CuttingPeer peer(answer, -1, ending);
    EndpointTesting::overrideEndpointUrl(peer.endpoint());
    QTemporaryDir folder;
    const QString target = folder.filePath(u"rapor.pdf"_qs);
    writeFile(target, "keep me");

    StdoutCapture console;
    const std::optional<bool> downloaded = finishes(ApiService::downloadFile(u"rapor.pdf"_qs, target));
    const QStringList lines = console.lines();

    QVERIFY2(downloaded.has_value(), "the download never ended");
    QVERIFY(peer.hasCut());
    QCOMPARE(*downloaded, false);
    QCOMPARE(readFile(target), QByteArray("keep me"));
    QCOMPARE(folderEntries(folder.path()), QStringList{u"rapor.pdf"_qs});
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u"İndirme hatası: "_qs), qPrintable(lines.first()));
}

void TestCutConnections::uploadCutOff_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addRow("closes after half the body") << Ending::Close;
    QTest::addRow("resets after half the body") << Ending::Reset;
    QTest::addRow("half-closes and stops reading") << Ending::StopReading;
}

// The store stops taking the body half way, without an answer: the upload
// fails with its console line instead of waiting to send the rest.
void TestCutConnections::uploadCutOff()
{
    QFETCH(Ending, ending);
    // Wine gives the client no error for a peer's reset: the transfer waits
    // for its time-out there. Windows reports WSAECONNRESET at once.
    if (ending == Ending::Reset && runsUnderWine())
        QSKIP("wine reports no connection reset to the client");

    QTemporaryDir folder;
    const QString local = folder.filePath(u"big.bin"_qs);
    writeFile(local, QByteArray(16 * 1024 * 1024, 'u'));
    CuttingPeer peer({}, 8 * 1024 * 1024, ending);
    EndpointTesting::overrideEndpointUrl(peer.endpoint());

    StdoutCapture console;
    const std::optional<bool> uploaded = finishes(ApiService::uploadFile(u"Belgeler"_qs, {local, u"big.bin"_qs}));
    const QStringList lines = console.lines();

    QVERIFY2(uploaded.has_value(), "the upload never ended");
    QVERIFY(peer.hasCut());
    QVERIFY(peer.bodyReceived() < peer.bodyAnnounced());
    QCOMPARE(*uploaded, false);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u"Yükleme hatası: "_qs), qPrintable(lines.first()));
}

QTEST_GUILESS_MAIN(TestCutConnections)
#include "tst_cut_connections.moc"
