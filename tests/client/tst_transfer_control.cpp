/*
 * Runs uploads and downloads through ApiService with a TransferControl attached, and checks what
 * the control counts and what is left behind when it cancels. Exact counts and request bytes are
 * tested against RecordingHttpServer with scripted answers; cuts in the middle of a large stream
 * run against StoreFixture. Each test points the endpoint override at a server that is its own
 * local object, so cleanup() has to reset the override before the next one. The coroutines advance
 * only while the event loop turns, inside QCoro::waitFor or a QTRY macro.
 */
#include "api_service.h"
#include "endpoint.h"
#include "local_files.h"
#include "recording_http_server.h"
#include "stdout_capture.h"
#include "store_fixture.h"
#include "transfer_control.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The body goes in as given: a caller that names a Transfer-Encoding has to pass it already
// encoded.
ScriptedAnswer rawAnswer(const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    headers.prepend({"Content-Type", "application/octet-stream"});
    return ScriptedAnswer{200, headers, body, {}};
}

// Each chunk is its size in hex, CRLF, the bytes, CRLF; a chunk of size 0 ends the body, and is
// all there is for an empty one. 2097157 bytes in pieces of 300000 give six chunks headed 493e0
// and a last one of 297157, headed 488c5. `piece` must be above 0, or the loop would not advance.
QByteArray chunked(const QByteArray &body, qsizetype piece)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// i * 7 alone would repeat every 256 bytes; i >> 11 changes the pattern from one 2048-byte block
// to the next, so that a lost or swapped block shows. Byte 0 is 0, byte 2048 is 1. The whole
// repeats after 512 KiB.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7) ^ (i >> 11));
    return bytes;
}

// Cancels `control` on the first turn of the event loop after `threshold`
// bytes have moved: mid-transfer whatever the machine's speed.
void cancelPast(TransferControl &control, qint64 threshold)
{
    // A child of the control, so the timer can't outlive the reference its lambda holds.
    auto *poll = new QTimer(&control);
    poll->setInterval(0);
    // The timer is stopped before cancel(), so the cancel is asked for once. A transfer that never
    // passes the threshold is not cancelled at all.
    QObject::connect(poll, &QTimer::timeout, &control, [&control, poll, threshold] {
        if (control.bytesDone() > threshold) {
            poll->stop();
            control.cancel();
        }
    });
    poll->start();
}

} // namespace

class TestTransferControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void downloadProgress_data();
    void downloadProgress();
    void uploadProgressAndWireBytes();

    void cancelHeldDownload_data();
    void cancelHeldDownload();
    void cancelledBeforeStartSendsNothing();
    void cancelMidDownloadFromStore();
    void cancelMidUploadFromStore();
};

void TestTransferControl::cleanup()
{
    // QtTest calls this after each data row, also when a failed check left the test early.
    EndpointTesting::overrideEndpointUrl({});
}

void TestTransferControl::downloadProgress_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<qint64>("total"); // as the control reports it at the end
    const QByteArray body = patterned(2 * 1024 * 1024 + 5);
    // The cast matters: QtTest wants the column's exact type, and qsizetype is not qint64 on every
    // platform.
    QTest::addRow("with a length") << rawAnswer(body) << qint64(body.size());
    QTest::addRow("chunked: length unknown")
        << rawAnswer(chunked(body, 300000), {{"Transfer-Encoding", "chunked"}}) << qint64(-1);
    // 0 is a known length, unlike -1, so this row's file size is compared too.
    QTest::addRow("empty file") << rawAnswer({}) << qint64(0);
}

// The bytes counted are the bytes written, and the total is the announced length.
void TestTransferControl::downloadProgress()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(qint64, total);
    RecordingHttpServer server;
    EndpointTesting::overrideEndpointUrl(server.endpoint());
    server.enqueue(answer);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"veri.bin"_qs);

    TransferControl control;
    QVERIFY(QCoro::waitFor(ApiService::downloadFile(u"veri.bin"_qs, target, &control)));
    const qint64 written = QFileInfo(target).size();
    QCOMPARE(control.bytesDone(), written);
    QCOMPARE(control.bytesTotal(), total);
    // With -1 there is no length to compare; the chunked row rests on bytesDone() matching the
    // file.
    if (total >= 0)
        QCOMPARE(written, total);
    QVERIFY(!control.isCancelled());
}

// With a control the request is byte for byte the one without, and the
// count ends at the file's length: the multipart framing is not counted.
void TestTransferControl::uploadProgressAndWireBytes()
{
    RecordingHttpServer server;
    EndpointTesting::overrideEndpointUrl(server.endpoint());
    QTemporaryDir folder;
    const QString local = folder.filePath(u"yukle.bin"_qs);
    const QByteArray content = patterned(3 * 1024 * 1024 + 1);
    writeFile(local, content);

    // Sent without a control first: this is request 0, the pattern request 1 is held against.
    QVERIFY(QCoro::waitFor(ApiService::uploadFile(u"Belgeler"_qs, {local, u"yukle.bin"_qs})));
    TransferControl control;
    QVERIFY(QCoro::waitFor(ApiService::uploadFile(u"Belgeler"_qs, {local, u"yukle.bin"_qs}, &control)));
    QCOMPARE(control.bytesTotal(), content.size());
    QCOMPARE(control.bytesDone(), content.size());

    QCOMPARE(server.requests().size(), 2);
    // The boundary may differ between the requests, so what follows the last '=' of the content
    // type is replaced wherever it stands in the raw bytes.
    auto withoutBoundary = [](const RecordedRequest &request) {
        const QByteArray boundary = request.header("content-type").split('=').last();
        QByteArray raw = request.raw;
        return raw.replace(boundary, "BOUNDARY");
    };
    QCOMPARE(withoutBoundary(server.requests().at(1)), withoutBoundary(server.requests().at(0)));
}

void TestTransferControl::cancelHeldDownload_data()
{
    QTest::addColumn<QByteArray>("previous"); // null: no file before
    QTest::addRow("no file before") << QByteArray();
    QTest::addRow("old file untouched") << QByteArray("eski içerik");
}

// A download stopped half way: false at once, the connection closed, no
// file and no temporary file, the old file as it was, no console line.
void TestTransferControl::cancelHeldDownload()
{
    QFETCH(QByteArray, previous);
    RecordingHttpServer server;
    EndpointTesting::overrideEndpointUrl(server.endpoint());
    ScriptedAnswer half = rawAnswer(patterned(1024 * 1024));
    half.mode = ScriptedAnswer::Mode::HalfThenSilent;
    server.enqueue(half);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"yarim.bin"_qs);
    if (!previous.isNull())
        writeFile(target, previous);

    TransferControl control;
    StdoutCapture console;
    // The task is kept rather than awaited, so that the test can look at the control while the
    // download hangs.
    auto task = ApiService::downloadFile(u"yarim.bin"_qs, target, &control);
    // 524288 of 1048576 bytes come and then silence: the count rests at an exact value, and the
    // download can't finish before the cancel.
    QTRY_COMPARE(control.bytesDone(), 512 * 1024);
    QCOMPARE(control.bytesTotal(), 1024 * 1024);
    control.cancel();
    QVERIFY(!QCoro::waitFor(std::move(task)));
    // The server learns of the close only in a later turn of the event loop.
    QTRY_COMPARE(server.closedConnectionCount(), 1);
    QCOMPARE(console.lines(), QStringList());
    if (previous.isNull()) {
        QCOMPARE(folderEntries(folder.path()), QStringList());
    } else {
        QCOMPARE(folderEntries(folder.path()), QStringList{u"yarim.bin"_qs});
        QCOMPARE(readFile(target), previous);
    }
}

void TestTransferControl::cancelledBeforeStartSendsNothing()
{
    RecordingHttpServer server;
    EndpointTesting::overrideEndpointUrl(server.endpoint());
    QTemporaryDir folder;
    const QString local = folder.filePath(u"a.bin"_qs);
    writeFile(local, "abc");
    TransferControl control;
    control.cancel();
    QVERIFY(!QCoro::waitFor(ApiService::uploadFile({}, {local, u"a.bin"_qs}, &control)));
    QVERIFY(!QCoro::waitFor(ApiService::downloadFile(u"a.bin"_qs, folder.filePath(u"b.bin"_qs), &control)));
    // Anything they had sent would have reached the server before this listing.
    server.enqueue(ScriptedAnswer::json(R"({"status":"success","data":{"folders":[],"files":[]}})"));
    QVERIFY(QCoro::waitFor(ApiService::listFiles({})).has_value());
    // The one connection is the listing's: the cancelled calls did not even connect.
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().body, QByteArray("action=list&path="));
    QCOMPARE(folderEntries(folder.path()), QStringList{u"a.bin"_qs});
}

void TestTransferControl::cancelMidDownloadFromStore()
{
    StoreFixture store;
    EndpointTesting::overrideEndpointUrl(store.endpoint());
    const QByteArray content = patterned(64 * 1024 * 1024);
    store.writeFile(u"buyuk.bin"_qs, content);
    QTemporaryDir folder;

    TransferControl control;
    // Armed before the download starts; the timer first fires inside waitFor's event loop. With 64
    // MiB to move, passing 1 MiB leaves most of it outstanding.
    cancelPast(control, 1024 * 1024);
    QVERIFY(!QCoro::waitFor(ApiService::downloadFile(u"buyuk.bin"_qs, folder.filePath(u"buyuk.bin"_qs), &control)));
    // Tells a cancelled download from one that returned false for another reason.
    QVERIFY(control.isCancelled());
    QVERIFY(control.bytesDone() < content.size());
    QCOMPARE(folderEntries(folder.path()), QStringList());
    QCOMPARE(store.readFile(u"buyuk.bin"_qs), content);
}

// The store sees a cut upload: it keeps neither the file nor its temporary file.
void TestTransferControl::cancelMidUploadFromStore()
{
    StoreFixture store;
    EndpointTesting::overrideEndpointUrl(store.endpoint());
    QTemporaryDir folder;
    const QString local = folder.filePath(u"buyuk.bin"_qs);
    writeFile(local, patterned(64 * 1024 * 1024));

    TransferControl control;
    cancelPast(control, 1024 * 1024);
    StdoutCapture console;
    QVERIFY(!QCoro::waitFor(ApiService::uploadFile({}, {local, u"buyuk.bin"_qs}, &control)));
    QCOMPARE(console.lines(), QStringList());
    QVERIFY(control.isCancelled());
    QVERIFY(control.bytesDone() < control.bytesTotal());
    // The store may still be writing what it had received when the cut
    // came; it logs the request once it is done with it.
    QTRY_COMPARE(store.logLines().size(), 1);
    QVERIFY(store.logLines().constFirst().contains(u" upload \"buyuk.bin\" "_qs));
    // Waited for on its own, so the test doesn't depend on the log line coming after the removal.
    QTRY_COMPARE(store.tempFiles(), QStringList());
    QVERIFY(!store.exists(u"buyuk.bin"_qs));
    QCOMPARE(folderEntries(store.rootPath()), QStringList());
}

QTEST_GUILESS_MAIN(TestTransferControl)
#include "tst_transfer_control.moc"
