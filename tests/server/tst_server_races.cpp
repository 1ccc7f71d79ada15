// The tree changes while requests run: folders renamed, entries swapped for
// links leading out. Nothing outside the root is ever read, written or
// deleted, and no upload leaves a temporary file behind.

#include "store_fixture.h"
#include "store_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Requests here go over real sockets while the directory tree changes under the store. A fresh
// StoreFixture is made before each test, with a file of these bytes planted outside its root. The
// helpers build raw HTTP text, so that a request can be held half sent or an answer half read
// while the tree is altered. The last test instead lets a renaming thread and three clients run
// freely against each other. An escape shows as these bytes in an answer, as a success that only
// the outside could give, or as a changed snapshot of the outside folder.
const QByteArray secret = "SECRET-OUTSIDE-BYTES";

// Connection: close lets the readers below collect until the socket is no longer connected,
// without parsing the answer's length. Content-Length covers the full body, so a caller that sends
// only a prefix leaves the request open.
QByteArray rawRequest(quint16 port, const QByteArray &contentType, const QByteArray &body)
{
    return "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(port) + "Connection: close\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray rawForm(quint16 port, const QList<QPair<QString, QString>> &fields)
{
    return rawRequest(port, "application/x-www-form-urlencoded", formBody(fields));
}

// The code is the three characters after the nine of "HTTP/1.1 ", so "HTTP/1.1 403 ..." gives 403.
// An empty or foreign answer gives 0, which matches no expected status.
int statusOf(const QByteArray &response)
{
    return response.startsWith("HTTP/1.1 ") ? response.mid(9, 3).toInt() : 0;
}

// Splits at the first blank line and returns the bytes as they came. An answer whose head never
// ended gives an empty body.
QByteArray bodyOf(const QByteArray &response)
{
    const qsizetype headEnd = response.indexOf("\r\n\r\n");
    return headEnd < 0 ? QByteArray() : response.mid(headEnd + 4);
}

/// An upload sent in two halves on a socket of its own, so the tree can be
/// changed while the server holds the first half.
class HalfSentUpload
{
public:
    // A failed connection is not reported here: nothing is sent, and the test stops later because
    // no temporary file turns up.
    HalfSentUpload(quint16 port, const QString &folder, const QByteArray &fileName, const QByteArray &content)
    {
        const QByteArray request = rawRequest(
            port, "multipart/form-data; boundary=" + testBoundary, uploadBody(testBoundary, folder, fileName, content));
        // The cut is at half of the whole request, head included. With 1 MiB of content the
        // headers lie well inside the first half, so the server already has file bytes to store.
        _rest = request.mid(request.size() / 2);
        _socket.connectToHost(QHostAddress::LocalHost, port);
        if (_socket.waitForConnected())
            _send(request.left(request.size() / 2));
    }

    /// The rest of the body, and the whole response.
    QByteArray finish()
    {
        _send(_rest);
        QByteArray received;
        // Ends when the server closes the connection or when 30 s pass without data. After a
        // timeout the partial answer is returned and the caller's status check decides.
        while (_socket.state() == QAbstractSocket::ConnectedState && _socket.waitForReadyRead(30000))
            received += _socket.readAll();
        // The wait also fails when the connection closes, and bytes that came in with the close
        // are still buffered then.
        return received + _socket.readAll();
    }

    // abort() closes at once and discards pending data, so the second half is never sent.
    void cutOff() { _socket.abort(); }

private:
    void _send(const QByteArray &bytes)
    {
        _socket.write(bytes);
        // write() only buffers, and no event loop runs while the test's own code does, so the
        // bytes are pushed out here. An error or a timeout ends the loop.
        while (_socket.bytesToWrite() > 0 && _socket.waitForBytesWritten()) { }
    }

    QTcpSocket _socket;
    QByteArray _rest;
};

} // namespace

class TestServerRaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup() { _store.reset(); }

    void treeChangesMidUpload_data();
    void treeChangesMidUpload();
    void uploadCutOffAfterItsFolderMovedLeavesNoTempFile();
    void downloadKeepsTheFileItOpened();
    void renamingRaceNeverLeadsOut();

private:
    QString _inRoot(const QString &path) const { return _store->rootPath() + QLatin1Char('/') + path; }

    std::unique_ptr<StoreFixture> _store;
};

void TestServerRaces::initTestCase()
{
#ifdef STORE_WALK_ONLY
    // Set before the first init(), and so before a fixture is made, so that the tests of such a
    // build all run with the switch on.
    store::StoreRoot::setWalkOnly(true);
#endif
}

void TestServerRaces::init()
{
    _store = std::make_unique<StoreFixture>();
    // The links made by the tests lead to this file or to its folder.
    QFile file(_store->outsidePath() + QStringLiteral("/secret.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(secret) == secret.size());
}

// What is done to the folder "box", or to the name "f.bin" in it, between the two halves of the
// upload.
enum class Change { RenameFolder, FolderBecomesLinkOut, TargetBecomesLinkOut, TargetBecomesFolder };

void TestServerRaces::treeChangesMidUpload_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("landsAt"); // empty when nothing is stored

    // The file goes where the upload was aimed when it began: the folder it
    // opened, whatever that folder is called by the end.
    QTest::addRow("folder renamed") << Change::RenameFolder << 200 << QStringLiteral("moved/f.bin");
    QTest::addRow("folder replaced by a link out")
        << Change::FolderBecomesLinkOut << 200 << QStringLiteral("moved/f.bin");
    // Neither obstacle exists when the upload begins, so these two refusals can only come from a
    // look at the target after the first half has arrived.
    QTest::addRow("target became a link out") << Change::TargetBecomesLinkOut << 403 << QString();
    QTest::addRow("target became a folder") << Change::TargetBecomesFolder << 409 << QString();
}

void TestServerRaces::treeChangesMidUpload()
{
    QFETCH(Change, change);
    QFETCH(int, status);
    QFETCH(QString, landsAt);
    QVERIFY(QDir().mkpath(_inRoot(QStringLiteral("box"))));
    const auto outsideBefore = snapshot(_store->outsidePath());
    const QByteArray content = awkwardBytes(1 << 20);

    HalfSentUpload upload(_store->port(), QStringLiteral("box"), "f.bin", content);
    // The temporary file is the sign that the server has opened "box" and is receiving. A change
    // made sooner could be met by the folder lookup itself, which is a different case.
    QTRY_VERIFY_WITH_TIMEOUT(!_store->tempFiles().isEmpty(), 30000);
    switch (change) {
    case Change::RenameFolder:
        // This change goes through the store, so a second request must be answered while the
        // upload is still open. The other cases alter the disk directly.
        QCOMPARE(postForm(_store->endpoint(), "action=rename&path=box&new_name=moved").status, 200);
        break;
    case Change::FolderBecomesLinkOut:
        QVERIFY(QDir(_store->rootPath()).rename(QStringLiteral("box"), QStringLiteral("moved")));
        QVERIFY(QFile::link(QStringLiteral("../outside"), _inRoot(QStringLiteral("box"))));
        break;
    case Change::TargetBecomesLinkOut:
        // Link text is resolved from the folder that holds the link: from "box" it takes two steps
        // up to leave the root, while the link that replaces "box" needs one.
        QVERIFY(QFile::link(QStringLiteral("../../outside/secret.txt"), _inRoot(QStringLiteral("box/f.bin"))));
        break;
    case Change::TargetBecomesFolder:
        QVERIFY(QDir().mkpath(_inRoot(QStringLiteral("box/f.bin"))));
        break;
    }
    const QByteArray response = upload.finish();

    QCOMPARE(statusOf(response), status);
    if (!landsAt.isEmpty())
        QCOMPARE(_store->readFile(landsAt), content);
    // Holds for the refused uploads too: the bytes received before a 403 or 409 must be gone as
    // well.
    QVERIFY(_store->tempFiles().isEmpty());
    QCOMPARE(snapshot(_store->outsidePath()), outsideBefore);
    QVERIFY(!QFileInfo::exists(_store->outsidePath() + QStringLiteral("/f.bin")));
}

void TestServerRaces::uploadCutOffAfterItsFolderMovedLeavesNoTempFile()
{
    QVERIFY(QDir().mkpath(_inRoot(QStringLiteral("box"))));
    HalfSentUpload upload(_store->port(), QStringLiteral("box"), "f.bin", awkwardBytes(1 << 20));
    QTRY_VERIFY_WITH_TIMEOUT(!_store->tempFiles().isEmpty(), 30000);
    QCOMPARE(postForm(_store->endpoint(), "action=rename&path=box&new_name=moved").status, 200);
    // The temporary file moved along with its folder, so the path it was created under no longer
    // exists. A removal by that old path would miss it.
    QVERIFY(_store->tempFiles().constFirst().contains(QLatin1String("/moved/")));

    upload.cutOff();
    QTRY_VERIFY_WITH_TIMEOUT(_store->tempFiles().isEmpty(), 30000);
    // Hidden entries are listed because temporary names begin with a dot.
    QCOMPARE(QDir(_inRoot(QStringLiteral("moved"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

void TestServerRaces::downloadKeepsTheFileItOpened()
{
    // 16 MiB against the 4096 bytes awaited below, so that the name is swapped while much of the
    // answer is still to come.
    const QByteArray content = awkwardBytes(16 << 20);
    _store->writeFile(QStringLiteral("big.bin"), content);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _store->port());
    QVERIFY(socket.waitForConnected());
    socket.write(rawForm(_store->port(), {{"action", "download"}, {"path", "big.bin"}}));
    QByteArray received;
    // Once this much has arrived, the head and some content are here, so the server has the file
    // open.
    while (received.size() < 4096 && socket.waitForReadyRead(30000))
        received += socket.readAll();
    // The name now leads out; the answer goes on from the file it opened.
    QVERIFY(QFile::remove(_inRoot(QStringLiteral("big.bin"))));
    QVERIFY(QFile::link(QStringLiteral("../outside/secret.txt"), _inRoot(QStringLiteral("big.bin"))));
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        received += socket.readAll();
    received += socket.readAll();

    QCOMPARE(statusOf(received), 200);
    QVERIFY(bodyOf(received) == content);
}

void TestServerRaces::renamingRaceNeverLeadsOut()
{
    // "X" is, in turn, folder A (its "ext" a real folder inside) and folder
    // B (its "ext" a link leading out), and for moments nothing at all.
    QVERIFY(QDir().mkpath(_inRoot(QStringLiteral("A/ext"))));
    QVERIFY(QDir().mkpath(_inRoot(QStringLiteral("B"))));
    QVERIFY(QFile::link(QStringLiteral("../../outside"), _inRoot(QStringLiteral("B/ext"))));
    const QByteArray insideBytes = "INSIDE-BYTES";
    // One of the requests deletes this file whenever "X" is folder A. Without putting it back,
    // later downloads would find nothing inside to read.
    const auto restoreInside = [&] { _store->writeFile(QStringLiteral("A/ext/secret.txt"), insideBytes); };
    restoreInside();
    const auto outsideBefore = snapshot(_store->outsidePath());

    std::atomic<bool> running{true};
    std::thread renamer([&] {
        const QByteArray a = QFile::encodeName(_inRoot(QStringLiteral("A")));
        const QByteArray b = QFile::encodeName(_inRoot(QStringLiteral("B")));
        const QByteArray x = QFile::encodeName(_inRoot(QStringLiteral("X")));
        // Each pair of renames puts the folder back under its own name. A is therefore in place
        // when its file is checked, and "X" is free for B.
        while (running.load()) {
            std::rename(a.constData(), x.constData());
            std::rename(x.constData(), a.constData());
            if (!QFile::exists(_inRoot(QStringLiteral("A/ext/secret.txt"))))
                restoreInside();
            std::rename(b.constData(), x.constData());
            std::rename(x.constData(), b.constData());
        }
    });

    // One for each client thread, so the counters need no lock. They are added up after the
    // threads have been joined.
    struct Tally {
        int requests = 0;
        int insideRead = 0;
        int refused = 0;
        QStringList escapes;
    };
    // Requests with mustFail false may rightly succeed while "X" is folder A, so they are judged
    // by the answer's content and by the final snapshot.
    struct Attempt {
        QByteArray request;
        bool mustFail; ///< only what is outside answers to it
    };
    // Built before the threads start and only read by them.
    const QList<Attempt> attempts{
        {rawForm(_store->port(), {{"action", "download"}, {"path", "X/ext/secret.txt"}}), false},
        {rawForm(_store->port(), {{"action", "list"}, {"path", "X/ext"}}), false},
        {rawForm(_store->port(), {{"action", "delete"}, {"path", "X/ext/secret.txt"}}), false},
        {rawForm(_store->port(), {{"action", "delete"}, {"path", "X/ext/marker.txt"}}), true},
        {rawForm(_store->port(), {{"action", "rename"}, {"path", "X/ext/marker.txt"}, {"new_name", "taken.txt"}}),
            true},
        {rawRequest(_store->port(), "multipart/form-data; boundary=" + testBoundary,
             uploadBody(testBoundary, QStringLiteral("X/ext"), "up.txt", "uploaded")),
            false},
    };
    std::vector<Tally> tallies(3);
    std::vector<std::thread> clients;
    // A client checks this between requests, so one under way at 5 s is still finished.
    const QDeadlineTimer deadline(5000);
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        clients.emplace_back([&, i] {
            Tally &tally = tallies[i];
            // Client i starts at attempt i to keep the three out of step: client 2 sends attempts
            // 2, 3, 4, 5, 0, 1 and so on.
            for (qsizetype turn = qsizetype(i); !deadline.hasExpired(); ++turn) {
                const Attempt &attempt = attempts[turn % attempts.size()];
                const HttpAnswer answer = sendRaw(_store->port(), attempt.request);
                ++tally.requests;
                // marker.txt is only outside; an answer may name it only as
                // the path that was asked for.
                const bool listed = answer.body.contains("\"name\":\"marker.txt\"");
                if (answer.body.contains(secret) || listed || (attempt.mustFail && answer.status == 200))
                    tally.escapes.append(QString::fromUtf8(attempt.request + "\n=> " + answer.body));
                // Only the download of the inner file answers with exactly these bytes, so this
                // counts the times "X" was met as folder A.
                if (answer.status == 200 && answer.body == insideBytes)
                    ++tally.insideRead;
                if (answer.status == 403)
                    ++tally.refused;
            }
        });
    }
    // The clients are joined before the renamer is told to stop, so that no request meets a tree
    // at rest.
    for (std::thread &client : clients)
        client.join();
    running.store(false);
    renamer.join();

    Tally total;
    for (const Tally &tally : tallies) {
        total.requests += tally.requests;
        total.insideRead += tally.insideRead;
        total.refused += tally.refused;
        total.escapes += tally.escapes;
    }
    qInfo("%d requests: %d read the file inside, %d refused", total.requests, total.insideRead, total.refused);
    QVERIFY2(total.escapes.isEmpty(), qPrintable(total.escapes.join(QLatin1String("\n---\n"))));
    // Catches what the answers may not show: an up.txt written outside, or marker.txt deleted or
    // renamed there.
    QCOMPARE(snapshot(_store->outsidePath()), outsideBefore);
    // Both shapes of "X" were met, so the race did run.
    QVERIFY(total.refused > 0);
    QVERIFY(total.insideRead > 0);
}

// A QCoreApplication is enough for the sockets, and no display is needed.
QTEST_GUILESS_MAIN(TestServerRaces)
#include "tst_server_races.moc"
