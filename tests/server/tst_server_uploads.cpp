// Uploads: where a file lands, and that no upload, however it ends, leaves
// a half file or a temporary file behind.

#include "store_commands.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <sys/stat.h>

// Each test and data row gets a fresh StoreFixture, sends uploads to it and compares what is on
// disk with the bytes sent. Whole uploads go through postUpload() or QNetworkAccessManager.
// Uploads that must be caught in the middle are written to a raw socket in halves, with a
// temporary file in the tree as the sign that the first half is being stored. The sweep tests open
// a second StoreRoot over the same tree and call removeUploadLeftovers() on it directly, while the
// fixture's own store goes on running.
class TestServerUploads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { _store = std::make_unique<StoreFixture>(); }
    void cleanup() { _store.reset(); }

    void fileLandsInItsFolder_data();
    void fileLandsInItsFolder();
    void concurrentUploadsOfOneNameLeaveOneWholeFile();
    void uploadCutOffMidBodyLeavesThePreviousFile();
    void logsOneLinePerRequestWithoutContent();
    void leftoverTempFilesAreRemovedAtStart();
    void liveUploadSurvivesASweepOfAnOverlappingRoot_data();
    void liveUploadSurvivesASweepOfAnOverlappingRoot();
    void namesLikeTempFilesAreOrdinaryFiles();
    void replacedFileKeepsItsPermissions_data();
    void replacedFileKeepsItsPermissions();

private:
    std::unique_ptr<StoreFixture> _store;
};

void TestServerUploads::fileLandsInItsFolder_data()
{
    // wireName is the file name as sent, storedName the name expected on disk. An empty previous
    // means that no file is there beforehand.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("wireName");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<qsizetype>("size");

    QTest::addRow("root") << QString() << QByteArray("a.bin") << QStringLiteral("a.bin") << QByteArray()
                          << qsizetype(1000);
    QTest::addRow("non-ASCII folder and name") << QStringLiteral("Müzik") << QByteArray("şarkı.mp3")
                                               << QStringLiteral("şarkı.mp3") << QByteArray() << qsizetype(300000);
    QTest::addRow("empty file") << QStringLiteral("Belgeler") << QByteArray("boş.txt") << QStringLiteral("boş.txt")
                                << QByteArray() << qsizetype(0);
    // 500000 old bytes give way to 1234 new ones. Writing over the old file without shortening it
    // would leave its tail, and the comparison would fail.
    QTest::addRow("replaces the previous file")
        << QStringLiteral("Belgeler") << QByteArray("rapor.pdf") << QStringLiteral("rapor.pdf")
        << QByteArray(500000, 'o') << qsizetype(1234);
    // The percent signs are not decoded: the six characters %0D%0A become part of the stored name.
    QTest::addRow("escaped line break kept as text")
        << QString() << QByteArray("two%0D%0Alines.txt") << QStringLiteral("two%0D%0Alines.txt") << QByteArray()
        << qsizetype(10);
}

void TestServerUploads::fileLandsInItsFolder()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, wireName);
    QFETCH(QString, storedName);
    QFETCH(QByteArray, previous);
    QFETCH(qsizetype, size);
    // Stays empty for the root, so that the relative path gets no leading slash.
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    // The folder must exist first, since an upload into a missing one is answered with 404.
    QVERIFY(QDir(_store->rootPath()).mkpath(folder.isEmpty() ? QStringLiteral(".") : folder));
    if (!previous.isEmpty())
        _store->writeFile(prefix + storedName, previous);

    const QByteArray content = awkwardBytes(size);
    const HttpAnswer answer = postUpload(_store->endpoint(), folder, wireName, content);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.isSuccess());
    QCOMPARE(_store->readFile(prefix + storedName), content);
    // Hidden files are listed too, so a temporary file left behind would show up as a second name.
    QCOMPARE(QDir(_store->rootPath() + QLatin1Char('/') + folder).entryList(QDir::Files | QDir::Hidden),
        QStringList{storedName});
}

void TestServerUploads::concurrentUploadsOfOneNameLeaveOneWholeFile()
{
    QList<QByteArray> contents;
    // Each content has a length of its own, 1048577 bytes for the first and 2097154 for the
    // second, so a file cut short or run together from two uploads is not taken for a whole one.
    for (int megabytes = 1; megabytes <= 4; ++megabytes)
        contents.append(awkwardBytes(megabytes * 1024 * 1024 + megabytes));

    // The replies are declared after the managers and so destroyed before them. A reply is a child
    // of its manager, which would otherwise delete it first and leave its unique_ptr to delete it
    // again.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    for (const QByteArray &content : contents) {
        QNetworkRequest request(_store->endpoint());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + testBoundary);
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        // post() only starts the transfer. The four run side by side once qWaitFor() below turns
        // the event loop.
        replies.emplace_back(managers.back()->post(request, uploadBody(testBoundary, QString(), "same.bin", content)));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(replies.begin(), replies.end(), [](const auto &reply) { return reply->isFinished(); });
        },
        120000));
    // No upload is refused because of the others. Any of them may be the last to take the name, so
    // the check below accepts each of the four contents, but only whole.
    for (const auto &reply : replies)
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    QVERIFY(contents.contains(_store->readFile(QStringLiteral("same.bin"))));
    QVERIFY(_store->tempFiles().isEmpty());
    QCOMPARE(QDir(_store->rootPath()).entryList(QDir::Files | QDir::Hidden), QStringList{"same.bin"});
}

void TestServerUploads::uploadCutOffMidBodyLeavesThePreviousFile()
{
    const QByteArray previous = "the previous version";
    _store->writeFile(QStringLiteral("Belgeler/rapor.pdf"), previous);
    const QByteArray body = uploadBody(testBoundary, QStringLiteral("Belgeler"), "rapor.pdf", awkwardBytes(2 << 20));
    // Announces the full body, which is how the server can tell that the half sent below is not
    // all of it.
    const QByteArray head = "POST /kestrova/api.php HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(_store->port())
        + "\r\nContent-Type: multipart/form-data; boundary=" + testBoundary
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _store->port());
    QVERIFY(socket.waitForConnected());
    socket.write(head + body.left(body.size() / 2));
    // The first half has to leave this process before the wait below, which needs the server to
    // have received file bytes.
    while (socket.bytesToWrite() > 0)
        QVERIFY(socket.waitForBytesWritten());
    // The server is streaming the half it got into a temporary file...
    QTRY_VERIFY_WITH_TIMEOUT(!_store->tempFiles().isEmpty(), 30000);
    // Nothing is left to write at this point, so the connection closes right after the first half.
    socket.disconnectFromHost();

    // ...which goes once the connection has gone.
    QTRY_VERIFY_WITH_TIMEOUT(_store->tempFiles().isEmpty(), 30000);
    QCOMPARE(_store->readFile(QStringLiteral("Belgeler/rapor.pdf")), previous);
    // The request is logged even though its client has gone, with status 400. This is checked
    // before the list request below, which would add a second line.
    QTRY_VERIFY_WITH_TIMEOUT(_store->logLines().size() == 1, 30000);
    QVERIFY(_store->logLines().constFirst().contains(QLatin1String(" upload \"Belgeler/rapor.pdf\" 400 ")));
    QVERIFY(postForm(_store->endpoint(), "action=list&path=Belgeler").isSuccess());
}

void TestServerUploads::logsOneLinePerRequestWithoutContent()
{
    // The word at the front marks the content, so the search of every log line below would notice
    // file bytes in the log.
    const QByteArray content = "SECRET-CONTENT-" + QByteArray(5000, 'x');
    // The folder does not exist yet. The log names only the folder for this 404, but the full file
    // path for the upload that succeeds.
    QCOMPARE(postUpload(_store->endpoint(), QStringLiteral("Müzik"), "şarkı.txt", content).status, 404);
    QVERIFY(
        postForm(_store->endpoint(), formBody({{"action", "create_folder"}, {"path", ""}, {"folder_name", "Müzik"}}))
            .isSuccess());
    QCOMPARE(postUpload(_store->endpoint(), QStringLiteral("Müzik"), "şarkı.txt", content).status, 200);
    QCOMPARE(
        postForm(_store->endpoint(), formBody({{"action", "download"}, {"path", "Müzik/şarkı.txt"}})).body, content);

    // Each line is written once its answer has gone out, so they may come in any order.
    QTRY_COMPARE(_store->logLines().size(), 4);
    // A single copy, so that all checks below look at the same four lines.
    const QStringList lines = _store->logLines();
    // Matches the UTC time with milliseconds, the action, the quoted path, the status, the bytes
    // in and out and the duration. The end of such a line is: upload "Müzik/şarkı.txt" 200 in=5400
    // out=90 3ms.
    const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \S+ ".*" \d{3} in=\d+ out=\d+ \d+ms$)"));
    for (const QString &line : lines) {
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        QVERIFY(!line.contains(QLatin1String("SECRET")));
    }
    // Gives an empty string when no line matches and also when several do, so the checks below
    // hold only for exactly one line. The spaces around each fragment keep it from matching part
    // of a longer field.
    auto lineWith = [&](const QString &fragment) {
        const QStringList found = lines.filter(fragment);
        return found.size() == 1 ? found.constFirst() : QString();
    };
    QVERIFY(!lineWith(QStringLiteral(" upload \"Müzik\" 404 ")).isEmpty());
    QVERIFY(!lineWith(QStringLiteral(" create_folder \"Müzik\" 200 ")).isEmpty());
    const QString upload = lineWith(QStringLiteral(" upload \"Müzik/şarkı.txt\" 200 "));
    const QRegularExpression bytesIn(QStringLiteral(" in=(\\d+) "));
    // The content is 5015 bytes: 15 of marker and 5000 of filler. The count of bytes in also
    // covers the multipart wrapping, hence a lower bound and not an exact number.
    QVERIFY(bytesIn.match(upload).captured(1).toLongLong() >= content.size());
    const QString download = lineWith(QStringLiteral(" download \"Müzik/şarkı.txt\" 200 "));
    // Here the count is exact: out=5015 is the file alone, without the answer's head.
    QVERIFY(download.contains(QStringLiteral(" out=%1 ").arg(content.size())));
}

void TestServerUploads::leftoverTempFilesAreRemovedAtStart()
{
    // What a server killed mid-upload leaves: temporary files at any depth.
    const QStringList leftovers{
        ".upload-0123456789abcdef.part", "a/.upload-00000000ffffffff.part", "a/b/c/.upload-a1b2c3d4e5f60789.part"};
    // Only the store's own names: ".upload-", 16 lower-case hex digits, ".part".
    const QStringList kept{"a/keep.txt", ".upload-notes.txt", "a/upload-0011.part", "a/b/.upload-.parts",
        "docs/.upload-draft.part", "a/.upload-00.part", ".upload-0123456789ABCDEF.part",
        ".upload-0123456789abcdef0.part", ".upload-0123456789abcde.part", ".upload-0123456789abcdeg.part"};
    // The near misses each break one part of the pattern: 15 or 17 digits in place of 16, capital
    // letters, a "g" among the digits, a missing dot in front or a longer ending.
    for (const QString &path : leftovers + kept)
        _store->writeFile(path, "x");
    // A folder named like one stays, and so does everything a link leads to.
    QVERIFY(QDir().mkpath(_store->rootPath() + QStringLiteral("/a/.upload-0123456789abcdef.part")));
    const QString outsideLeftover = _store->outsidePath() + QStringLiteral("/.upload-1234123412341234.part");
    QFile outside(outsideLeftover);
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    QVERIFY(QFile::link(QStringLiteral("../outside"), _store->rootPath() + QStringLiteral("/a/out")));
    // This link itself bears a complete temporary name. The sweep takes regular files only, so
    // both the link and keep.txt stay.
    QVERIFY(QFile::link(
        QStringLiteral("keep.txt"), _store->rootPath() + QStringLiteral("/a/.upload-fedcba9876543210.part")));

    std::string error;
    auto root = store::StoreRoot::open(store::pathFromUtf8(_store->rootPath().toStdString()), error);
    QVERIFY(root);
    // The commands object takes over the opened root, which is why root is checked before it is
    // moved from.
    const store::StoreCommands commands(std::move(*root));
    // The count has to be exactly 3. Taking the folder, the link or one of the near misses as well
    // would raise it.
    QCOMPARE(commands.removeUploadLeftovers(), std::size_t(leftovers.size()));

    for (const QString &path : leftovers)
        QVERIFY2(!_store->exists(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(_store->exists(path), qPrintable(path));
    QVERIFY(QFileInfo(_store->rootPath() + QStringLiteral("/a/.upload-0123456789abcdef.part")).isDir());
    QVERIFY(QFileInfo(_store->rootPath() + QStringLiteral("/a/.upload-fedcba9876543210.part")).isSymLink());
    QVERIFY(QFileInfo::exists(outsideLeftover));
    // A second sweep finds nothing more to remove, so what was kept is not merely put off to the
    // next start.
    QCOMPARE(commands.removeUploadLeftovers(), std::size_t(0));
}

void TestServerUploads::liveUploadSurvivesASweepOfAnOverlappingRoot_data()
{
    // Where the other server's root lies, from the store's base folder (the
    // store's root is "root").
    QTest::addColumn<QString>("otherRoot");
    // The other root is the very folder that the upload goes to.
    QTest::addRow("inside this root") << QStringLiteral("root/Belgeler");
    // An empty path means the base folder itself, so the sweep has to come down through "root" to
    // reach the upload.
    QTest::addRow("around this root") << QString();
}

void TestServerUploads::liveUploadSurvivesASweepOfAnOverlappingRoot()
{
    QFETCH(QString, otherRoot);
    _store->writeFile(QStringLiteral("Belgeler/rapor.pdf"), "previous");
    // A real leftover beside it, which the sweep still removes.
    _store->writeFile(QStringLiteral("Belgeler/.upload-0123456789abcdef.part"), "left behind");
    const QByteArray content = awkwardBytes(2 << 20);
    const QByteArray body = uploadBody(testBoundary, QStringLiteral("Belgeler"), "rapor.pdf", content);
    const QByteArray head = "POST /kestrova/api.php HTTP/1.1\r\n" + hostField(_store->port())
        + "Content-Type: multipart/form-data; boundary=" + testBoundary
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _store->port());
    QVERIFY(socket.waitForConnected());
    socket.write(head + body.left(body.size() / 2));
    while (socket.bytesToWrite() > 0)
        QVERIFY(socket.waitForBytesWritten());
    // Two, because the planted leftover counts as a temporary file too. Waiting for just one would
    // succeed before the upload had begun.
    QTRY_COMPARE_WITH_TIMEOUT(_store->tempFiles().size(), 2, 30000);

    // The start-up sweep of another server whose root overlaps this one.
    std::string error;
    auto root = store::StoreRoot::open(
        store::pathFromUtf8((_store->basePath() + QLatin1Char('/') + otherRoot).toStdString()), error);
    QVERIFY2(root, error.c_str());
    const store::StoreCommands other(std::move(*root));
    // Only the leftover goes. The live file lies in the same folder under the same kind of name,
    // so a sweep that went by names alone would return 2 and break the upload.
    QCOMPARE(other.removeUploadLeftovers(), std::size_t(1));
    QVERIFY(!_store->exists(QStringLiteral("Belgeler/.upload-0123456789abcdef.part")));
    QCOMPARE(_store->tempFiles().size(), 1);

    // The rest of the body follows only after the sweep, so success here means that the upload
    // still had its file to finish and move into place.
    socket.write(body.mid(body.size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 30000);
    QVERIFY2(socket.readAll().startsWith("HTTP/1.1 200 "), "the upload did not succeed");
    QCOMPARE(_store->readFile(QStringLiteral("Belgeler/rapor.pdf")), content);
    QVERIFY(_store->tempFiles().isEmpty());
}

void TestServerUploads::namesLikeTempFilesAreOrdinaryFiles()
{
    // Someone's file named like the store's temporary files, but not as the
    // store names them, outlives a restart and is served like any other.
    _store->writeFile(QStringLiteral("docs/.upload-draft.part"), "draft");
    std::string error;
    auto root = store::StoreRoot::open(store::pathFromUtf8(_store->rootPath().toStdString()), error);
    QVERIFY(root);
    // A sweep over the same root stands in for the restart, and it must count nothing.
    QCOMPARE(store::StoreCommands(std::move(*root)).removeUploadLeftovers(), std::size_t(0));

    const HttpAnswer listing = postForm(_store->endpoint(), "action=list&path=docs");
    // The listing shows the file under its full name, so names of this kind are not filtered out.
    QCOMPARE(listing.entries("files").size(), 1);
    QCOMPARE(listing.entries("files").first()["path"].toString(), QStringLiteral("docs/.upload-draft.part"));
    QCOMPARE(postForm(_store->endpoint(), "action=download&path=docs%2F.upload-draft.part").body, "draft");
    // The new name also begins with ".upload-" and ends in ".part", and is accepted as a rename
    // target. %2F is the encoded slash of the path.
    QVERIFY(postForm(_store->endpoint(), "action=rename&path=docs%2F.upload-draft.part&new_name=.upload-x.part")
                .isSuccess());
    QVERIFY(postForm(_store->endpoint(), "action=delete&path=docs%2F.upload-x.part").isSuccess());
    QVERIFY(!_store->exists(QStringLiteral("docs/.upload-x.part")));
}

void TestServerUploads::replacedFileKeepsItsPermissions_data()
{
    QTest::addColumn<int>("previousMode"); // -1: no previous file
    // The modes are octal. 0600 is narrower than what a new file usually gets and 0660 wider, so
    // neither passes by way of the default.
    QTest::addRow("owner only") << 0600;
    QTest::addRow("read for all") << 0644;
    QTest::addRow("group writes") << 0660;
    QTest::addRow("new file") << -1;
}

void TestServerUploads::replacedFileKeepsItsPermissions()
{
    QFETCH(int, previousMode);
    const std::string target = (_store->rootPath() + QStringLiteral("/Belgeler/rapor.pdf")).toStdString();
    QVERIFY(QDir().mkpath(_store->rootPath() + QStringLiteral("/Belgeler")));
    if (previousMode >= 0) {
        _store->writeFile(QStringLiteral("Belgeler/rapor.pdf"), "previous");
        // chmod() sets the mode exactly, whereas a mode given when a file is created is first cut
        // down by the umask.
        QCOMPARE(::chmod(target.c_str(), mode_t(previousMode)), 0);
    }
    const QByteArray body = uploadBody(testBoundary, QStringLiteral("Belgeler"), "rapor.pdf", awkwardBytes(2 << 20));
    // Connection: close makes the server end the connection after its answer, which the wait for
    // the unconnected state below relies on.
    const QByteArray head = "POST /kestrova/api.php HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(_store->port())
        + "\r\nContent-Type: multipart/form-data; boundary=" + testBoundary
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _store->port());
    QVERIFY(socket.waitForConnected());
    socket.write(head + body.left(body.size() / 2));
    while (socket.bytesToWrite() > 0)
        QVERIFY(socket.waitForBytesWritten());

    // While it arrives, nobody but the owner reads it.
    QTRY_VERIFY_WITH_TIMEOUT(!_store->tempFiles().isEmpty(), 30000);
    struct stat info;
    QCOMPARE(::stat(_store->tempFiles().constFirst().toStdString().c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits. The mode is
    // 0600 even when the file to be replaced is 0644, so the final mode is only given later.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));

    socket.write(body.mid(body.size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState, 30000);
    // Once the server has closed, the whole answer is in the buffer and the file has its final
    // name and mode.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 30000);
    QVERIFY2(socket.readAll().startsWith("HTTP/1.1 200"), "the upload did not succeed");
    QCOMPARE(::stat(target.c_str(), &info), 0);
    // The umask can only be read by setting it, so it is put back at once. It belongs to the whole
    // process, and a file created between the two calls would get no mask.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    // A replaced file keeps its old mode whatever the umask: 0660 stays 0660. A new file gets the
    // usual default, so a umask of 0022 gives 0666 & ~0022 = 0644.
    QCOMPARE(info.st_mode & 07777, previousMode >= 0 ? mode_t(previousMode) : mode_t(0666 & ~umask));
}

QTEST_GUILESS_MAIN(TestServerUploads)
#include "tst_server_uploads.moc"
