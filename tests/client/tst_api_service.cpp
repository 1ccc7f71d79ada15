/*
 * Runs the ApiService commands against a recording HTTP server and checks what can be seen from
 * outside: the bytes sent, the value returned, the files on disk and the lines printed to stdout.
 * init() starts a new server for each row and points the client at it, and cleanup() takes both
 * away again. A test scripts the answer first, then runs the command's coroutine to its end with
 * QCoro::waitFor, and only then looks at the results. The server's counters therefore start afresh
 * in every row, while m_dir is shared by the whole run.
 */
#include "api_service.h"
#include "endpoint.h"
#include "local_files.h"
#include "recording_http_server.h"
#include "stdout_capture.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unknown.
[[maybe_unused]] qint64 procStatusKib(const QByteArray &field)
{
    // Only the Linux part of the tests calls this, hence maybe_unused. Where there is no /proc the
    // file does not open and the result is -1.
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of zero, so the text is read in one go and split rather than
    // read up to a known end.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a field from matching a longer name that starts the same way. From
        // "VmRSS:   5120 kB" the part after the colon is trimmed to "5120 kB", and its first word
        // gives 5120.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Every header a request may carry: the two of the protocol and the two that
// HTTP/1.1 itself needs. No agent, no encodings, no cookies.
const QList<QByteArray> allowedHeaders{"host", "content-type", "content-length", "connection"};

} // namespace

class TestApiService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void formRequestsOnTheWire_data();
    void formRequestsOnTheWire();
    void listingAnswers_data();
    void listingAnswers();
    void resultAnswers_data();
    void resultAnswers();
    void unreachableStore();
    void closedWithoutAnswerIsNotRetried();

    void downloadAnswers_data();
    void downloadAnswers();
    void downloadIntoMissingFolder();
    void downloadReplacesALinkItself_data();
    void downloadReplacesALinkItself();

    void uploadBodyByteForByte_data();
    void uploadBodyByteForByte();
    void uploadStatus_data();
    void uploadStatus();
    void uploadOfWhatIsNoRegularFile_data();
    void uploadOfWhatIsNoRegularFile();
    void uploadAnswerBodyIsDropped_data();
    void uploadAnswerBodyIsDropped();

private:
    // Replaced for every row, so requests, connection numbers and the scripted answers never carry
    // over.
    std::unique_ptr<RecordingHttpServer> m_server;
    // Lives as long as the test object and is removed with it. Files made here stay for later
    // rows, so a test that puts a folder, a FIFO or a link at a path has to take it away again.
    QTemporaryDir m_dir;
};

// Qt Test calls this before every row, not just once per function. If a check fails here, the row
// itself is not run.
void TestApiService::init()
{
    m_server = std::make_unique<RecordingHttpServer>();
    // Port 0 would mean that the server is not listening, and every test would then fail for the
    // wrong reason.
    QVERIFY(m_server->port() != 0);
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
}

// Called after failed rows too. The endpoint is replaced before the server goes, and the reset
// does no harm when a test has already dropped the server itself.
void TestApiService::cleanup()
{
    EndpointTesting::overrideEndpointUrl({});
    m_server.reset();
}

void TestApiService::formRequestsOnTheWire_data()
{
    // The table holds functions that start a command, not running tasks: a coroutine's task stands
    // for a single run, while the test needs to start the same command twice. The lambdas capture
    // nothing, so no coroutine depends on the life of a closure.
    QTest::addColumn<std::function<QCoro::Task<>()>>("command");
    QTest::addColumn<QByteArray>("body");

    // The path field is sent for the root as well, with nothing after the equals sign.
    QTest::addRow("root listing") << std::function([]() -> QCoro::Task<> { co_await ApiService::listFiles({}); })
                                  << QByteArray("action=list&path=");
    QTest::addRow("nested listing") << std::function([]() -> QCoro::Task<> {
        co_await ApiService::listFiles(u"Belgeler/2024"_qs);
    }) << QByteArray("action=list&path=Belgeler%2F2024");
    QTest::addRow("create folder Yeni Klasör")
        << std::function([]() -> QCoro::Task<> { co_await ApiService::createFolder(u"Müzik"_qs, u"Yeni Klasör"_qs); })
        << QByteArray("action=create_folder&path=M%C3%BCzik&folder_name=Yeni+Klas%C3%B6r");
    // The path names the item in full while new_name is only the last part. The space becomes a
    // plus, so the plus in the new name has to be escaped to stay apart from it.
    QTest::addRow("rename with plus and ampersand") << std::function([]() -> QCoro::Task<> {
        co_await ApiService::renameItem(u"Belgeler/a b.txt"_qs, u"c+d&e.txt"_qs);
    }) << QByteArray("action=rename&path=Belgeler%2Fa+b.txt&new_name=c%2Bd%26e.txt");
    QTest::addRow("delete") << std::function([]() -> QCoro::Task<> { co_await ApiService::deleteItem(u"x~y"_qs); })
                            << QByteArray("action=delete&path=x~y");
    QTest::addRow("download") << std::function([]() -> QCoro::Task<> {
        co_await ApiService::downloadFile(u"Belgeler/rapor.pdf"_qs, QDir::temp().filePath(u"tst-api-dl"_qs));
    }) << QByteArray("action=download&path=Belgeler%2Frapor.pdf");
}

// Every form command is one POST with exactly these bytes, on a connection of
// its own that the client closes once the answer has been read.
void TestApiService::formRequestsOnTheWire()
{
    // The column type contains no comma outside its brackets, and the name must match the column
    // for the cell to be found.
    QFETCH(std::function<QCoro::Task<>()>, command);
    QFETCH(QByteArray, body);

    // An error object is enough here, as only the requests are looked at. Being the default
    // answer, it serves both rounds.
    m_server->setDefaultAnswer(ScriptedAnswer::json(R"({"status":"error"})"));
    // Two rounds, because one request can't show whether a connection is used again.
    for (int i = 0; i < 2; ++i)
        QCoro::waitFor(command());

    QCOMPARE(m_server->requests().size(), 2);
    for (const RecordedRequest &request : m_server->requests()) {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/kestrova/api.php"));
        QCOMPARE(request.body, body);
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("content-length"), QByteArray::number(body.size()));
        // Checked against a list of what is allowed, so any header the HTTP library starts to add,
        // such as a User-Agent, fails the test. Header names are case-insensitive, hence
        // toLower().
        for (const auto &header : request.headers)
            QVERIFY2(allowedHeaders.contains(header.first.toLower()), header.first.constData());
    }
    // The server is new for this row, so its connections are numbered from 1. A second request on
    // a kept connection would show 1 again.
    QCOMPARE(m_server->requests().at(0).connectionId, 1);
    QCOMPARE(m_server->requests().at(1).connectionId, 2);
    // The server learns of a close through the event loop, possibly after the client's call has
    // returned, so this has to be waited for.
    QTRY_COMPARE(m_server->closedConnectionCount(), 2);
    // The download row leaves a file behind, since its answer is saved like any other content. For
    // the other rows there is nothing to remove, so the result is not checked.
    QFile::remove(QDir::temp().filePath(u"tst-api-dl"_qs));
}

void TestApiService::listingAnswers_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("hasValue");
    // Left empty where a row makes no claim about the folders.
    QTest::addColumn<QString>("firstFolder");
    QTest::addColumn<bool>("consoleLine");

    const QByteArray listing
        = R"({"status":"success","data":{"folders":[{"name":"Müzik","path":"Müzik"}],"files":[]}})";
    // Builds an answer with full control of the content type. A null type leaves the header out
    // altogether, and the upper-case name shows that the client finds the header in any case.
    auto typed = [](const QByteArray &type, const QByteArray &body, int status = 200) {
        ScriptedAnswer answer;
        answer.status = status;
        if (!type.isNull())
            answer.headers = {{"CONTENT-TYPE", type}};
        answer.body = body;
        return answer;
    };
    QTest::addRow("json without charset is utf-8")
        << typed("application/json", listing) << true << u"Müzik"_qs << false;
    // The ü is sent as the bytes C3 BC, which Latin-1 reads as the two letters U+00C3 and U+00BC.
    QTest::addRow("text/html is latin-1")
        << typed("text/html", listing) << true << QStringLiteral("M\u00C3\u00BCzik") << false;
    QTest::addRow("no content type is latin-1")
        << typed(QByteArray(), listing) << true << QStringLiteral("M\u00C3\u00BCzik") << false;
    QTest::addRow("unknown charset is latin-1")
        << typed("application/json; charset=utf-7", listing) << true << QStringLiteral("M\u00C3\u00BCzik") << false;
    // A listing is judged by its body alone; the HTTP status does not turn it into a failure.
    QTest::addRow("status 500 is still used")
        << typed("application/json", listing, 500) << true << u"Müzik"_qs << false;
    // An answer that reports an error is still a decoded answer: the caller gets a value and has
    // to look at its status.
    QTest::addRow("error status object is passed on")
        << typed("application/json", R"({"status":"error"})") << true << QString() << false;
    // A lone FC byte is ü in Latin-1 but not valid UTF-8, which this content type calls for.
    QTest::addRow("malformed utf-8") << typed("application/json", "{\"status\":\"M\xFC\"}") << false << QString()
                                     << true;
    QTest::addRow("byte above 127 under us-ascii")
        << typed("application/json; charset=US-ASCII", listing) << false << QString() << true;
    // Null is the one answer that gives no value without counting as a failure, so nothing is
    // printed. The empty array below also gives no value but does print a line.
    QTest::addRow("null gives nothing, silently") << typed("application/json", "null") << false << QString() << false;
    QTest::addRow("empty array") << typed("application/json", "[]") << false << QString() << true;
    QTest::addRow("invalid json") << typed("application/json", "{\"status\":") << false << QString() << true;
}

void TestApiService::listingAnswers()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, hasValue);
    QFETCH(QString, firstFolder);
    QFETCH(bool, consoleLine);

    m_server->enqueue(answer);
    // The capture has to exist before the command runs. The lines are taken before the first
    // check, so they can't contain anything the checks print.
    StdoutCapture console;
    const std::optional<Listing> result = QCoro::waitFor(ApiService::listFiles({}));
    const QStringList lines = console.lines();

    QCOMPARE(result.has_value(), hasValue);
    if (result && !firstFolder.isEmpty()) {
        QVERIFY(!result->folders.isEmpty());
        QCOMPARE(result->folders.name(0), firstFolder);
    }
    QCOMPARE(lines.size(), consoleLine ? 1 : 0);
    // The prefix with its trailing space is 18 characters long, so a longer line proves that an
    // error text follows it.
    if (consoleLine)
        QVERIFY2(
            lines.first().startsWith(u"Listeleme hatası: "_qs) && lines.first().size() > 18, qPrintable(lines.first()));
}

// One table for three commands: success means a decoded object whose status is exactly the string
// "success". The HTTP status does not count, letter case does, and a boolean true is not taken for
// it.
void TestApiService::resultAnswers_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("expected");
    QTest::addRow("success") << ScriptedAnswer::json(R"({"status":"success"})") << true;
    QTest::addRow("success with status 500") << ScriptedAnswer::json(R"({"status":"success"})", 500) << true;
    QTest::addRow("capital Success") << ScriptedAnswer::json(R"({"status":"Success"})") << false;
    QTest::addRow("error") << ScriptedAnswer::json(R"({"status":"error","message":"x"})") << false;
    QTest::addRow("no status") << ScriptedAnswer::json(R"({"message":"success"})") << false;
    QTest::addRow("status not a string") << ScriptedAnswer::json(R"({"status":true})") << false;
    QTest::addRow("empty array") << ScriptedAnswer::json("[]") << false;
    QTest::addRow("null") << ScriptedAnswer::json("null") << false;
    // The status is readable, yet one bad byte elsewhere spoils the whole answer.
    QTest::addRow("malformed utf-8") << ScriptedAnswer::json("{\"status\":\"success\",\"m\":\"\xFF\"}") << false;
}

// createFolder, renameItem and deleteItem share one rule, and none of them
// writes a console line.
void TestApiService::resultAnswers()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, expected);

    // Set as the default rather than queued, as three requests are to get the same answer.
    m_server->setDefaultAnswer(answer);
    StdoutCapture console;
    const bool created = QCoro::waitFor(ApiService::createFolder({}, u"a"_qs));
    const bool renamed = QCoro::waitFor(ApiService::renameItem(u"a"_qs, u"b"_qs));
    const bool deleted = QCoro::waitFor(ApiService::deleteItem(u"b"_qs));
    QCOMPARE(console.lines(), QStringList());
    QCOMPARE(created, expected);
    QCOMPARE(renamed, expected);
    QCOMPARE(deleted, expected);
}

// With no store to reach, every command has to come back with a failure instead of hanging or
// throwing. The order of the calls matters, since the console lines are compared by position.
void TestApiService::unreachableStore()
{
    // Read now, because the server is gone after the next line.
    const quint16 port = m_server->port();
    m_server.reset(); // nothing listens on the port any more
    EndpointTesting::overrideEndpointUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/api.php").arg(port)));
    const QString target = m_dir.filePath(u"unreachable.bin"_qs);
    const QString source = m_dir.filePath(u"source.bin"_qs);
    // The file has to exist, or the upload would fail on the missing file before it ever tried to
    // connect.
    writeFile(source, "data");

    StdoutCapture console;
    const bool listed = QCoro::waitFor(ApiService::listFiles({})).has_value();
    const bool created = QCoro::waitFor(ApiService::createFolder({}, u"a"_qs));
    const bool renamed = QCoro::waitFor(ApiService::renameItem(u"a"_qs, u"b"_qs));
    const bool deleted = QCoro::waitFor(ApiService::deleteItem(u"a"_qs));
    const bool downloaded = QCoro::waitFor(ApiService::downloadFile(u"a"_qs, target));
    const bool uploaded = QCoro::waitFor(ApiService::uploadFile({}, {source, u"source.bin"_qs}));
    const QStringList lines = console.lines();

    QVERIFY(!listed && !created && !renamed && !deleted && !downloaded && !uploaded);
    // Six failures but three lines: listing, download and upload report to the console, while
    // create, rename and delete only return false.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(u"Listeleme hatası: "_qs));
    QVERIFY(lines[1].startsWith(u"İndirme hatası: "_qs));
    QVERIFY(lines[2].startsWith(u"Yükleme hatası: "_qs));
    // A download that never got an answer must not leave an empty file at the target.
    QVERIFY(!QFile::exists(target));
}

// A connection closed before any answer is a failure, and the request is not
// sent a second time.
void TestApiService::closedWithoutAnswerIsNotRetried()
{
    ScriptedAnswer close;
    close.mode = ScriptedAnswer::Mode::CloseAtOnce;
    // As a default it would meet a repeated request too, which would then show up in the count.
    m_server->setDefaultAnswer(close);

    StdoutCapture console;
    const bool listed = QCoro::waitFor(ApiService::listFiles({})).has_value();
    // Counted between the two calls, so a listing sent twice can't be hidden in the total at the
    // end.
    const int requestsAfterListing = int(m_server->requests().size());
    const bool deleted = QCoro::waitFor(ApiService::deleteItem(u"a"_qs));
    const QStringList lines = console.lines();

    QVERIFY(!listed);
    QVERIFY(!deleted);
    QCOMPARE(requestsAfterListing, 1);
    QCOMPARE(m_server->requests().size(), 2);
    // The line comes from the listing; a failed delete prints nothing.
    QCOMPARE(lines.size(), 1);
}

void TestApiService::downloadAnswers_data()
{
    QTest::addColumn<QByteArray>("previous"); // null: no file before
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("after"); // null: no file after
    QTest::addColumn<bool>("consoleLine");

    auto raw = [](const QByteArray &body, int status = 200) {
        ScriptedAnswer answer;
        answer.status = status;
        answer.headers = {{"Content-Type", "application/octet-stream"}};
        answer.body = body;
        return answer;
    };
    // Left uninitialized because the loop below writes every byte. The 17 extra bytes keep the
    // size from being a round multiple of a buffer.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // A pattern that shows lost, repeated or swapped pieces. The product alone repeats every 256
    // bytes; the shifted part changes every 512, so byte 0 is 0 while byte 512 is 1.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 131) ^ (i >> 9));
    // Same head and body as the complete answer, but the connection breaks off midway, so only the
    // missing rest can tell the client of the failure.
    ScriptedAnswer cut = raw(big);
    cut.mode = ScriptedAnswer::Mode::CutHalfway;
    const QByteArray jsonError = R"({"status":"error","message":"yok"})";

    QTest::addRow("bytes saved") << QByteArray() << raw(big) << true << big << false;
    // A status other than 200 is an answer, not a broken transfer: the call returns false, writes
    // nothing and prints nothing.
    QTest::addRow("404 writes nothing") << QByteArray() << raw(jsonError, 404) << false << QByteArray() << false;
    QTest::addRow("404 keeps existing file")
        << QByteArray("old") << raw("gone", 404) << false << QByteArray("old") << false;
    // With status 200 the body is taken as the file's content, even when it is the store's own
    // error object.
    QTest::addRow("200 json error is saved")
        << QByteArray() << ScriptedAnswer::json(jsonError) << true << jsonError << false;
    // The expected content is empty but not null, so the test asks for a file of zero bytes rather
    // than for no file.
    QTest::addRow("empty file") << QByteArray() << raw(QByteArray()) << true << QByteArray("") << false;
    // From 5000 bytes down to 5: nothing of the old content may remain after the new.
    QTest::addRow("replaces completely") << QByteArray(5000, 'x') << raw("short") << true << QByteArray("short")
                                         << false;
    QTest::addRow("cut short: no file") << QByteArray() << cut << false << QByteArray() << true;
    // The old file can only survive if the target is left alone until the whole body has arrived.
    QTest::addRow("cut short: old file intact")
        << QByteArray("keep me") << cut << false << QByteArray("keep me") << true;
}

void TestApiService::downloadAnswers()
{
    QFETCH(QByteArray, previous);
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, expected);
    QFETCH(QByteArray, after);
    QFETCH(bool, consoleLine);

    // A folder for this row alone, so that listing its entries shows exactly what the download
    // left there.
    QTemporaryDir folder;
    const QString target = folder.filePath(u"rapor.pdf"_qs);
    if (!previous.isNull())
        writeFile(target, previous);
    m_server->enqueue(answer);

    StdoutCapture console;
    const bool downloaded = QCoro::waitFor(ApiService::downloadFile(u"Belgeler/rapor.pdf"_qs, target));
    const QStringList lines = console.lines();
    QCOMPARE(downloaded, expected);

    if (after.isNull())
        QVERIFY(!QFile::exists(target));
    else
        QCOMPARE(readFile(target), after);
    // Nothing but the target, if any: no temporary file is left behind.
    QCOMPARE(folderEntries(folder.path()), after.isNull() ? QStringList() : QStringList{u"rapor.pdf"_qs});
    // Only the rows that are cut short print a line, and exactly one.
    QCOMPARE(lines.size(), consoleLine ? 1 : 0);
    if (consoleLine)
        QVERIFY(lines.first().startsWith(u"İndirme hatası: "_qs));
}

void TestApiService::downloadIntoMissingFolder()
{
    // The store's answer is a good one, so the failure can only come from the local side.
    m_server->enqueue(ScriptedAnswer::json("{}"));
    StdoutCapture console;
    // The missing folders are not created on the way; the call fails and reports it.
    const bool downloaded = QCoro::waitFor(ApiService::downloadFile(u"a"_qs, m_dir.filePath(u"no/such/folder/a"_qs)));
    const QStringList lines = console.lines();
    QVERIFY(!downloaded);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(u"İndirme hatası: "_qs));
}

void TestApiService::downloadReplacesALinkItself_data()
{
    QTest::addColumn<QByteArray>("pointsTo"); // relative to the download folder
    QTest::addRow("link to a file outside") << QByteArray("../elsewhere/victim.txt");
    // Following a dangling link would create the file it names. QFile::exists() follows links and
    // reports false for this one, so such a check alone would not notice that something is there.
    QTest::addRow("dangling link") << QByteArray("../elsewhere/new-file.sh");
    QTest::addRow("link to a folder outside") << QByteArray("../elsewhere");
}

// A link at the target is an entry like any other: the download replaces
// the link with a regular file and never writes where it points.
void TestApiService::downloadReplacesALinkItself()
{
#ifdef Q_OS_UNIX
    QFETCH(QByteArray, pointsTo);
    QTemporaryDir base;
    // The two folders lie side by side, so that "../elsewhere" resolves from the link's own
    // folder.
    QVERIFY(QDir(base.path()).mkpath(u"Downloads"_qs) && QDir(base.path()).mkpath(u"elsewhere"_qs));
    writeFile(base.filePath(u"elsewhere/victim.txt"_qs), "kurban");
    const QString target = base.filePath(u"Downloads/report.pdf"_qs);
    // symlink() stores the text as it is given, so the link stays relative, and it does not ask
    // for its destination to exist.
    QCOMPARE(::symlink(pointsTo.constData(), QFile::encodeName(target).constData()), 0);
    m_server->enqueue(ScriptedAnswer{200, {{"Content-Type", "application/pdf"}}, "yeni", {}});

    QVERIFY(QCoro::waitFor(ApiService::downloadFile(u"report.pdf"_qs, target)));
    // isSymLink() looks at the entry itself, whereas reading the content below would work just as
    // well through a link.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readFile(target), QByteArray("yeni"));
    QCOMPARE(folderEntries(base.filePath(u"Downloads"_qs)), QStringList{u"report.pdf"_qs});
    // For the dangling link this shows that new-file.sh was not created; for the link to a folder,
    // that nothing was placed inside it.
    QCOMPARE(folderEntries(base.filePath(u"elsewhere"_qs)), QStringList{u"victim.txt"_qs});
    QCOMPARE(readFile(base.filePath(u"elsewhere/victim.txt"_qs)), QByteArray("kurban"));
#else
    QSKIP("symbolic links are made here with POSIX calls");
#endif
}

void TestApiService::uploadBodyByteForByte_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("pathPart"); // the "path" part between boundary line and value
    QTest::addColumn<QByteArray>("fileNameOnWire");

    // These two headers come with the path part when its value is empty or has non-ASCII letters.
    // A plain ASCII value such as Belgeler goes without them, so both forms are pinned.
    const QByteArray extra = "\r\ncontent-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary";
    // With an empty value, the blank line that ends the headers is followed directly by the line
    // break that ends the part.
    QTest::addRow("root") << QString() << u"not.txt"_qs
                          << "content-disposition: form-data; name=\"path\"" + extra + "\r\n\r\n\r\n"
                          << QByteArray("not.txt");
    QTest::addRow("Belgeler") << u"Belgeler"_qs << u"rapor.pdf"_qs
                              << QByteArray("content-disposition: form-data; name=\"path\"\r\n\r\nBelgeler\r\n")
                              << QByteArray("rapor.pdf");
    QTest::addRow("Müzik") << u"Müzik"_qs << u"şarkı.mp3"_qs
                           << "content-disposition: form-data; name=\"path\"" + extra + "\r\n\r\nM\xC3\xBCzik\r\n"
                           << QByteArray("\xC5\x9F"
                                         "ark\xC4\xB1.mp3");
    // A bare quote would end the filename parameter early, so it travels as %22.
    QTest::addRow("double quote in name")
        << u"Belgeler"_qs << u"a\"b\".txt"_qs
        << QByteArray("content-disposition: form-data; name=\"path\"\r\n\r\nBelgeler\r\n")
        << QByteArray("a%22b%22.txt");
}

void TestApiService::uploadBodyByteForByte()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, pathPart);
    QFETCH(QByteArray, fileNameOnWire);

    // Bytes that look like line breaks and boundaries must pass untouched.
    const QByteArray content = "line\r\n--filemanager-upload-\r\n\x00\xFF end" + QByteArray(70000, 'z');
    const QString local = m_dir.filePath(u"upload.bin"_qs);
    writeFile(local, content);

    // The same upload twice, so that the boundaries and connections of the two can be compared.
    QVERIFY(QCoro::waitFor(ApiService::uploadFile(folder, {local, fileName})));
    QVERIFY(QCoro::waitFor(ApiService::uploadFile(folder, {local, fileName})));
    QCOMPARE(m_server->requests().size(), 2);

    QList<QByteArray> boundaries;
    for (const RecordedRequest &request : m_server->requests()) {
        const QByteArray contentType = request.header("content-type");
        QVERIFY(contentType.startsWith("multipart/form-data; boundary="));
        // The boundary differs from one upload to the next, so it is read from the header and then
        // used to build the expected body.
        const QByteArray boundary = contentType.mid(int(qstrlen("multipart/form-data; boundary=")));
        QCOMPARE(boundary.size(), 70);
        // 18 letters or dashes, a dash, then 51 characters of the wider alphabet: 70 in all.
        QVERIFY(QRegularExpression(u"^[A-Za-z-]{18}-[-+_.0-9A-Za-z]{51}$"_qs)
                    .match(QString::fromLatin1(boundary))
                    .hasMatch());
        boundaries.append(boundary);

        // The whole body is rebuilt and compared, which also fixes the order of the parts (action,
        // path, file) and of the headers within them. Each part starts with two dashes and the
        // boundary; the last line adds two more dashes at its end.
        const QByteArray expected = "--" + boundary + "\r\n"
            + "content-disposition: form-data; name=\"action\"\r\n\r\nupload\r\n" + "--" + boundary + "\r\n" + pathPart
            + "--" + boundary + "\r\n" + "content-type: application/octet-stream\r\n"
            + "content-disposition: form-data; name=\"file\"; filename=\"" + fileNameOnWire + "\"\r\n\r\n" + content
            + "\r\n" + "--" + boundary + "--\r\n";
        QCOMPARE(request.body, expected);
        // The length is announced and covers everything from the first boundary line to the last
        // line break.
        QCOMPARE(request.header("content-length"), QByteArray::number(expected.size()));
        for (const auto &header : request.headers)
            QVERIFY2(allowedHeaders.contains(header.first.toLower()), header.first.constData());
    }
    QVERIFY(boundaries[0] != boundaries[1]); // a fresh boundary for every upload
    // Only the 51 characters after the prefix are drawn anew.
    QCOMPARE(boundaries[0].left(19), boundaries[1].left(19));
    QVERIFY(m_server->requests()[0].connectionId != m_server->requests()[1].connectionId);
}

// Uploads follow the opposite rule to the other commands: the HTTP status decides and the body
// does not. Only 200 will do, so even a 201 with a success body counts as not uploaded.
void TestApiService::uploadStatus_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("expected");
    QTest::addRow("200 with error body is still true") << ScriptedAnswer::json(R"({"status":"error"})") << true;
    QTest::addRow("201") << ScriptedAnswer::json(R"({"status":"success"})", 201) << false;
    QTest::addRow("500") << ScriptedAnswer::json(R"({"status":"success"})", 500) << false;
}

void TestApiService::uploadStatus()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, expected);
    const QString local = m_dir.filePath(u"status.bin"_qs);
    writeFile(local, "x");
    m_server->enqueue(answer);
    StdoutCapture console;
    const bool uploaded = QCoro::waitFor(ApiService::uploadFile({}, {local, u"status.bin"_qs}));
    QCOMPARE(console.lines(), QStringList()); // a status is an answer, not a failure
    QCOMPARE(uploaded, expected);
}

void TestApiService::uploadOfWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    // Nothing is created for this row, so the path simply does not exist when the upload starts.
    QTest::newRow("vanished") << u"vanished"_qs;
    QTest::newRow("a folder") << u"folder"_qs;
#ifdef Q_OS_UNIX
    // Opened without blocking: a FIFO with no writer must not hang the upload.
    QTest::newRow("a FIFO") << u"fifo"_qs;
    // Never read through a link, even to a file that could be read.
    QTest::newRow("a link to a file") << u"link"_qs;
#endif
}

void TestApiService::uploadOfWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    // All rows use this same path, which is why whatever is made here is removed at the end.
    const QString local = m_dir.filePath(u"picked.bin"_qs);
    const QString other = m_dir.filePath(u"private.key"_qs);
    // Written in every row, though only the link points to it. It is readable, so a refusal of the
    // link can't be put down to missing permissions.
    writeFile(other, "secret");
#ifdef Q_OS_UNIX
    if (kind == u"fifo"_qs)
        QCOMPARE(::mkfifo(QFile::encodeName(local).constData(), 0600), 0);
    else if (kind == u"link"_qs)
        QVERIFY(QFile::link(other, local));
#endif
    if (kind == u"folder"_qs)
        QVERIFY(QDir().mkdir(local));

    StdoutCapture console;
    const bool uploaded = QCoro::waitFor(ApiService::uploadFile({}, {local, u"picked.bin"_qs}));
    const QStringList lines = console.lines();
    QVERIFY(!uploaded);
    // The file is checked before anything is sent, so the store never hears of the upload.
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(u"Yükleme hatası: "_qs));
    // remove() takes away a FIFO or the link itself, not the file it points to, and rmdir() the
    // folder. For the vanished file both fail, so the last condition has to let the row pass.
    QVERIFY(QFile::remove(local) || QDir().rmdir(local) || kind == u"vanished"_qs);
}

void TestApiService::uploadAnswerBodyIsDropped_data()
{
    // Both outcomes are run, since the body must be drained whether or not the status means
    // success.
    QTest::addColumn<int>("status");
    QTest::addRow("200") << 200;
    QTest::addRow("500") << 500;
}

// However long the store's answer to an upload, it is read and dropped as
// it arrives: memory stays flat, and only the status code decides.
void TestApiService::uploadAnswerBodyIsDropped()
{
#ifdef Q_OS_LINUX
    QFETCH(int, status);
    // Four times the growth allowed below, so an answer kept in memory could not go unnoticed.
    constexpr qint64 answerSize = 256 * 1024 * 1024;
    const QString local = m_dir.filePath(u"answer.bin"_qs);
    writeFile(local, "x");
    // No Content-Length is given, so the client can't tell the size in advance and has to read
    // until the connection closes.
    m_server->enqueue(
        ScriptedAnswer{status, {{"Content-Type", "text/plain"}}, {}, ScriptedAnswer::Mode::Stream, answerSize});
    {
        // Writing 5 here sets the process's peak resident size back to its current size. QFile
        // buffers the byte, so the block matters: it closes the file, and thereby performs the
        // write, before memory is measured.
        QFile clearRefs(u"/proc/self/clear_refs"_qs); // the peak counts from here
        QVERIFY(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
    }
    // Taken right after the reset and before the upload, as the level from which growth is
    // counted.
    const qint64 before = procStatusKib("VmRSS");

    StdoutCapture console;
    const bool uploaded = QCoro::waitFor(ApiService::uploadFile({}, {local, u"answer.bin"_qs}));
    // VmHWM is the highest resident size since the reset, so a peak reached and released during
    // the upload still counts.
    const qint64 growth = procStatusKib("VmHWM") - before;
    QCOMPARE(uploaded, status == 200);
    QCOMPARE(console.lines(), QStringList());
    // Shows that the client read the answer to the end instead of keeping memory low by hanging up
    // early.
    QCOMPARE(m_server->streamedBytes(), answerSize); // read to its end
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer its quarantine keeps freed pieces resident: the
    // bound is held by the normal build's run.
    QVERIFY2(before > 0 && growth < 64 * 1024, qPrintable(u"peak RSS grew by %1 KiB"_qs.arg(growth)));
#else
    Q_UNUSED(growth);
#endif
#else
    QSKIP("resident memory is read from /proc");
#endif
}

// The commands need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
