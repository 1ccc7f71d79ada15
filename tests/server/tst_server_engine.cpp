// The engine's own rules, over real sockets: requests a web page could make
// are refused, the program's own are served; encoded bodies are refused; a
// Range is ignored; the log keeps outside text from reaching a terminal; disk
// work never holds up the other requests, big listings never hold up small
// commands, and big answers in flight stay within their budget.

#include "store_fixture.h"
#include "store_server.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <cstdint>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TestServerEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { _store = std::make_unique<StoreFixture>(); }
    void cleanup() { _store.reset(); }

    void crossSiteAndRebindingRefused_data();
    void crossSiteAndRebindingRefused();
    void transferEncodingOtherThanChunkedRefused_data();
    void transferEncodingOtherThanChunkedRefused();
    void rangeIsIgnored();
    void logLineEscapesOutsideText();
    void logFieldsAreCut();
    void listAnsweredWhileBigDeletesRun();
    void smallCommandsAnsweredWhileBigListingsRun();
    void bigListingsPastTheBudgetAnswered503();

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

void TestServerEngine::transferEncodingOtherThanChunkedRefused_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("saying"); // a part of the refusal's message

    const QString unclear = QStringLiteral("Transfer-Encoding must be chunked, alone");
    const QString malformed = QStringLiteral("malformed");
    QTest::addRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n") << 200 << QString();
    QTest::addRow("Chunked") << QByteArray("Transfer-Encoding: Chunked\r\n") << 200 << QString();
    QTest::addRow("xchunked") << QByteArray("Transfer-Encoding: xchunked\r\n") << 400 << unclear;
    QTest::addRow("chunked, identity") << QByteArray("Transfer-Encoding: chunked, identity\r\n") << 400 << unclear;
    QTest::addRow("identity") << QByteArray("Transfer-Encoding: identity\r\n") << 400 << unclear;
    QTest::addRow("empty") << QByteArray("Transfer-Encoding: \r\n") << 400 << unclear;
    QTest::addRow("gzip, chunked") << QByteArray("Transfer-Encoding: gzip, chunked\r\n") << 501
                                   << QStringLiteral("no transfer coding but chunked");
    QTest::addRow("chunked, chunked") << QByteArray("Transfer-Encoding: chunked, chunked\r\n") << 400 << unclear;
    QTest::addRow("chunked in two fields")
        << QByteArray("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") << 400 << malformed;
    QTest::addRow("chunked with a Content-Length")
        << QByteArray("Transfer-Encoding: chunked\r\nContent-Length: 30\r\n") << 400 << malformed;
}

void TestServerEngine::transferEncodingOtherThanChunkedRefused()
{
    // The body is always sent chunked: read any other way it would be empty.
    QFETCH(QByteArray, fields);
    QFETCH(int, status);
    QFETCH(QString, saying);
    _store->writeFile(QStringLiteral("victim.txt"), "still here");
    const QByteArray body = "action=delete&path=victim.txt";
    const HttpAnswer answer = sendRaw(_store->port(),
        "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(_store->port())
            + "Content-Type: application/x-www-form-urlencoded\r\n" + fields + "\r\n"
            + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
    QCOMPARE(answer.status, status);
    QCOMPARE(!_store->exists(QStringLiteral("victim.txt")), status == 200);
    if (status != 200) {
        QVERIFY(answer.isError());
        const QString message = answer.json().value(QLatin1String("message")).toString();
        QVERIFY2(message.contains(saying), qPrintable(message));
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

void TestServerEngine::listAnsweredWhileBigDeletesRun()
{
    // Two deletes at once, each of a tree that takes a while: they would hold
    // both I/O threads if the disk work ran there.
    const QStringList trees{QStringLiteral("one"), QStringLiteral("two")};
    std::vector<std::unique_ptr<QTcpSocket>> removers;
    for (const QString &tree : trees) {
        makeTree(_store->rootPath() + QLatin1Char('/') + tree, 100, 300);
        const QByteArray body = "action=delete&path=" + tree.toUtf8();
        removers.push_back(std::make_unique<QTcpSocket>());
        removers.back()->connectToHost(QHostAddress::LocalHost, _store->port());
        QVERIFY(removers.back()->waitForConnected());
        removers.back()->write("POST /kestrova/api.php HTTP/1.1\r\n" + hostField(_store->port())
            + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body);
    }
    for (const QString &tree : trees)
        QTRY_VERIFY_WITH_TIMEOUT(entryCount(_store->rootPath() + QLatin1Char('/') + tree) < 100, 30000);

    const HttpAnswer list = postForm(_store->endpoint(), "action=list&path=");
    QCOMPARE(list.status, 200);
    // Answered while both were still under way: a tree's folder goes last.
    for (const QString &tree : trees)
        QVERIFY2(QDir(_store->rootPath()).exists(tree), qPrintable(tree));
    for (const auto &remover : removers) {
        QTRY_VERIFY_WITH_TIMEOUT(
            remover->bytesAvailable() > 0 && remover->state() != QAbstractSocket::ConnectedState, 60000);
        QVERIFY(remover->readAll().startsWith("HTTP/1.1 200 "));
    }
    for (const QString &tree : trees)
        QVERIFY(!QDir(_store->rootPath()).exists(tree));
}

namespace {

QByteArray formRequest(quint16 port, const QByteArray &body)
{
    return "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(port)
        + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

// A client that reads its answer only when told: a receive buffer of a few
// KiB, so the store holds what the socket can't take.
class SlowReader
{
public:
    explicit SlowReader(quint16 port)
        : _fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int small = 4096;
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected = ::connect(_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~SlowReader() { ::close(_fd); }
    SlowReader(const SlowReader &) = delete;
    SlowReader &operator=(const SlowReader &) = delete;

    bool send(const QByteArray &bytes) const
    {
        return _connected && ::send(_fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    /// True once the answer's first bytes are there to read.
    bool answerStarted() const
    {
        pollfd ready{_fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    /// Everything up to the store's close.
    QByteArray readAll() const
    {
        QByteArray all;
        char piece[65536];
        ssize_t got = 0;
        while ((got = ::recv(_fd, piece, sizeof piece, 0)) > 0)
            all.append(piece, got);
        return all;
    }

private:
    int _fd;
    bool _connected = false;
};

} // namespace

void TestServerEngine::smallCommandsAnsweredWhileBigListingsRun()
{
    // More big listings at once than the store has disk threads in all, each
    // allowed to keep its answer: none of them may keep a small command
    // waiting, so every small one is answered before any of them.
    _store->server().limitAnswerMemory(SIZE_MAX);
    makeTree(_store->rootPath() + QStringLiteral("/big"), 1, 40000);
    _store->writeFile(QStringLiteral("Belgeler/rapor.pdf"), "rapor");
    _store->writeFile(QStringLiteral("Belgeler/eski.txt"), "eski");
    const int bigListings = 24;
    std::vector<std::unique_ptr<QTcpSocket>> listers;
    for (int i = 0; i < bigListings; ++i) {
        listers.push_back(std::make_unique<QTcpSocket>());
        listers.back()->connectToHost(QHostAddress::LocalHost, _store->port());
        QVERIFY(listers.back()->waitForConnected());
        listers.back()->write(formRequest(_store->port(), "action=list&path=big/folder-0000"));
    }
    QTRY_COMPARE(_store->server().openConnections(), bigListings);
    const auto bigOneAnswered = [&listers] {
        for (const auto &lister : listers) {
            if (lister->bytesAvailable() > 0 || lister->state() != QAbstractSocket::ConnectedState)
                return true;
        }
        return false;
    };

    const QByteArrayList smallCommands{"action=list&path=Belgeler", "action=create_folder&path=Belgeler&folder_name=Yeni",
        "action=rename&path=Belgeler/Yeni&new_name=Eski", "action=delete&path=Belgeler/eski.txt",
        "action=download&path=Belgeler/rapor.pdf"};
    for (const QByteArray &command : smallCommands) {
        const HttpAnswer answer = postForm(_store->endpoint(), command);
        QVERIFY2(answer.status == 200, command.constData());
        QVERIFY2(!bigOneAnswered(), command.constData());
    }
    QVERIFY(_store->exists(QStringLiteral("Belgeler/Eski")));
    QVERIFY(!_store->exists(QStringLiteral("Belgeler/eski.txt")));

    for (const auto &lister : listers) {
        QTRY_VERIFY_WITH_TIMEOUT(lister->state() != QAbstractSocket::ConnectedState, 60000);
        QVERIFY(lister->readAll().startsWith("HTTP/1.1 200 "));
    }
}

void TestServerEngine::bigListingsPastTheBudgetAnswered503()
{
    // A folder whose answer (about 13 MB) is more than the socket buffers
    // take, and more than the budget.
    const QString big = _store->rootPath() + QStringLiteral("/big");
    QVERIFY(QDir().mkpath(big));
    const QByteArray prefix = QFile::encodeName(big) + '/' + QByteArray(190, 'n');
    const int entries = 30000;
    for (int i = 0; i < entries; ++i) {
        const int fd = ::open((prefix + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    _store->server().limitAnswerMemory(1 << 20);
    const QByteArray listBig = "action=list&path=big";

    // One alone may pass the budget: a folder of any size can be listed.
    SlowReader slow(_store->port());
    QVERIFY(slow.send(formRequest(_store->port(), listBig)));
    QTRY_VERIFY_WITH_TIMEOUT(slow.answerStarted(), 30000);

    // While its reader holds it, another big one is refused, a small one answered.
    const HttpAnswer refused = postForm(_store->endpoint(), listBig);
    QCOMPARE(refused.status, 503);
    QVERIFY(refused.isError());
    QVERIFY(!refused.json().value(QLatin1String("message")).toString().isEmpty());
    _store->writeFile(QStringLiteral("Belgeler/rapor.pdf"), "rapor");
    const HttpAnswer small = postForm(_store->endpoint(), "action=list&path=Belgeler");
    QCOMPARE(small.status, 200);
    QCOMPARE(small.entries("files").size(), 1);

    // The held answer arrives whole, and gives its part back.
    const QByteArray whole = slow.readAll();
    QVERIFY(whole.startsWith("HTTP/1.1 200 "));
    const qsizetype bodyStart = whole.indexOf("\r\n\r\n") + 4;
    HttpAnswer held;
    held.body = whole.mid(bodyStart);
    QVERIFY(whole.left(bodyStart).contains("Content-Length: " + QByteArray::number(held.body.size()) + "\r\n"));
    QCOMPARE(held.entries("files").size(), entries);
    const HttpAnswer again = postForm(_store->endpoint(), listBig);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, held.body);
}

QTEST_GUILESS_MAIN(TestServerEngine)
#include "tst_server_engine.moc"
