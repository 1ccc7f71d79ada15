/*
 * Drives the preview dialog with keys and clicks and compares what the window shows with the
 * FilePreview behind it. Files come either from a StoreFixture, whose log tells which downloads
 * took place, or from a RecordingHttpServer that plays broken, stalled and oversized answers. A
 * test first sets up one of the two and its files, then calls showWindow(), which waits for the
 * listing and the keyboard focus, and only then sends keys. The helpers at the top build PNG data
 * in memory, including an image whose header claims far more pixels than it has data for.
 */
#include "accessible_dialog_name.h"
#include "endpoint.h"
#include "file_preview.h"
#include "listing_json.h"
#include "opened_copies.h"
#include "recording_http_server.h"
#include "recording_opener.h"
#include "store_fixture.h"
#include "view_harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// The buffer writes straight into `bytes`, so no file is involved. The image is filled because a
// new QImage has undefined pixels.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. Empty input gives 0,
// the inverse of the starting value.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        // Without the cast a byte such as 0x89 could be sign-extended to 0xffffff89 and disturb
        // the upper bits.
        crc ^= uchar(c);
        // Each round shifts one bit out and applies the polynomial only if that bit was 1: 0 - 1
        // wraps to all ones, 0 - 0 stays zero. So 1 becomes 0xedb88320, while 2 simply becomes 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk is the length, the type, the data and the checksum. The length counts the data
// alone, while the checksum covers type and data: an empty IEND takes 4 + 4 + 0 + 4 = 12 bytes
// with length 0. The numbers are big-endian on every machine.
QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    QByteArray crc(4, '\0');
    qToBigEndian(crc32Of(type + data), crc.data());
    return out + type + data + crc;
}

/// A valid PNG head claiming width × height pixels, with a kilobyte of
/// compressed nothing after it: decoded, it would take 40 GB.
QByteArray hostilePng(quint32 width, quint32 height)
{
    // Width and height take four bytes each, followed by five single bytes. The last three of
    // those stay zero, which is the plain default for compression, filter and interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray(1000, '\0'))
        + chunk("IEND", {});
}

} // namespace

// Lets the scripted answers travel through the test's data columns, which store their values as
// QVariant.
Q_DECLARE_METATYPE(ScriptedAnswer)

/// The quick look at a stored file through the real window: what it shows
/// of each kind of file, the limits it holds to, its keys, and that nothing
/// of it reaches the disk.
class TestPreviewView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void showsTheFile_data();
    void showsTheFile();
    void overTheLimitIsNotFetched();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void cancelWhileFetching_data();
    void cancelWhileFetching();
    void stepsOverFolders();
    void closeKeysLeaveTheFileCurrent_data();
    void closeKeysLeaveTheFileCurrent();
    void spaceInTypeAheadStaysInTheName();
    void selectionBarPreviewsOneFile();
    void nothingReachesTheDisk();

private:
    void startStore();
    void showWindow();
    void goTo(const QString &name) const;
    void press(int key) const { QTest::keyClick(m_view->window(), Qt::Key(key)); }
    FilePreview *preview() const { return m_view->state()->preview(); }
    // Looked up anew on each call, so no pointer outlives its window. It needs showWindow() to
    // have run, since the result is used without a null check.
    QObject *dialog() const
    {
        return m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"filePreview"_qs);
    }
    // Separate from preview()->isOpen(): the tests wait for both, because the dialog may still be
    // on screen when the preview has already ended.
    bool dialogShown() const { return dialog()->property("visible").toBool(); }
    QString currentName() const;
    QStringList downloadsLogged() const;

    // Only the check for stray files reads it; the folder itself belongs to a static in
    // initTestCase().
    QDir m_scratch; // this test's temporary folder and working folder
    // A test sets either the store or the scripted server, never both; the other one stays null.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<RecordingHttpServer> m_server;
    std::unique_ptr<ViewHarness> m_view;
};

void TestPreviewView::initTestCase()
{
    // Temporary files of anyone else on the machine stay out of the check
    // that a preview writes nothing.
    static QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // "tmp" catches temporary files and "cwd" anything written under a relative name, so one
    // snapshot of the parent covers both.
    QVERIFY(QDir(scratch.path()).mkpath(u"tmp"_qs) && QDir(scratch.path()).mkpath(u"cwd"_qs));
    // Has to happen before the first StoreFixture is made, as the snapshot test counts on the
    // store's files being inside this folder.
    qputenv("TMPDIR", QFile::encodeName(scratch.path() + u"/tmp"_qs));
    QVERIFY(QDir::setCurrent(scratch.path() + u"/cwd"_qs));
    m_scratch = QDir(scratch.path());
}

void TestPreviewView::cleanup()
{
    // The window goes first, because its state may still be talking to the store or server removed
    // below.
    m_view.reset();
    EndpointTesting::overrideEndpointUrl({});
    m_store.reset();
    m_server.reset();
}

// Must run before showWindow(), whose state takes the endpoint from this override.
void TestPreviewView::startStore()
{
    m_store = std::make_unique<StoreFixture>();
    EndpointTesting::overrideEndpointUrl(m_store->endpoint());
}

// Gets the window to the point where key presses reach the list. It waits for at least one row, so
// the store must hold an entry by then: an empty folder would run into the timeout.
void TestPreviewView::showWindow()
{
    m_view = std::make_unique<ViewHarness>();
    QTRY_VERIFY(!m_view->state()->isLoading() && m_view->state()->entries()->rowCount() > 0);
    m_view->window()->requestActivate();
    // Key events need an active window, and the list must hold the focus before the first press
    // counts.
    QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
    QTRY_VERIFY(m_view->findEvenHidden(u"entryList"_qs)->hasActiveFocus());
}

// Moves by keys alone, as a user would, starting at the first row. The limit of 50 steps ends the
// loop when the name is not in the list, and the comparison then reports the row it stopped on.
void TestPreviewView::goTo(const QString &name) const
{
    press(Qt::Key_Home);
    for (int i = 0; i < 50 && currentName() != name; ++i)
        press(Qt::Key_Down);
    QCOMPARE(currentName(), name);
}

// Read from the row drawn as current and not from the model, so it tells what the window shows. No
// current row gives an empty name.
QString TestPreviewView::currentName() const
{
    QQuickItem *row = m_view->findEvenHidden(u"entryList"_qs)->property("currentItem").value<QQuickItem *>();
    return row ? row->property("name").toString() : QString();
}

// Splits each log line at spaces and takes the second field as the action and the third as the
// path. The path keeps its quotes, so not.txt comes back as "not.txt" with the quotes included; a
// path containing a space would end at that space.
QStringList TestPreviewView::downloadsLogged() const
{
    QStringList paths;
    for (const QString &line : m_store->logLines()) {
        const QStringList fields = line.split(u' ');
        if (fields.size() > 2 && fields.at(1) == u"download"_qs)
            paths << fields.at(2);
    }
    return paths;
}

void TestPreviewView::showsTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FilePreview::Phase>("phase");
    QTest::addColumn<QString>("shown"); // the description, or the message of a refusal
    QTest::addColumn<QString>("note");

    QTest::addRow("image") << u"foto.png"_qs << pngOf(64, 48) << FilePreview::Image << u"foto.png, 64 × 48 piksel"_qs
                           << QString();
    QTest::addRow("text") << u"not.txt"_qs << u"Merhaba dünya\nİkinci satır\n"_qs.toUtf8() << FilePreview::Text
                          << u"Merhaba dünya\nİkinci satır\n"_qs << QString();
    // The bytes 0xfc and 0xfd are not valid UTF-8 here, so each one becomes a single replacement
    // character and the note appears.
    QTest::addRow("not UTF-8") << u"eski.txt"_qs << QByteArray("G\xfcnayd\xfdn\n") << FilePreview::Text
                               << u"G\ufffdnayd\ufffdn\n"_qs
                               << u"Bu dosya geçerli UTF-8 değil: okunamayan baytlar � olarak gösteriliyor."_qs;
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. These ten bytes are the "10 B" checked in the test.
    QTest::addRow("unknown type") << u"veri.bin"_qs << QByteArray("\x00\x01\x02\x03veri\x00\xff", 10)
                                  << FilePreview::Other << QString() << QString();
    // The message quotes the claimed size, so the refusal comes from the header and not from a
    // failed attempt to decode the data.
    QTest::addRow("hostile image header") << u"dev.png"_qs << hostilePng(100000, 100000) << FilePreview::Failed
                                          << u"Görüntü önizlenemeyecek kadar büyük: 100000 × 100000 piksel."_qs
                                          << QString();
}

void TestPreviewView::showsTheFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(FilePreview::Phase, phase);
    QFETCH(QString, shown);
    QFETCH(QString, note);
    startStore();
    // Puts a folder into the list as well, so that goTo() has to find the file among other rows.
    m_store->writeFile(u"Klasör/iç.txt"_qs, "iç");
    m_store->writeFile(name, content);
    showWindow();
    goTo(name);

    press(Qt::Key_Space);
    QTRY_VERIFY(dialogShown());
    QVERIFY(preview()->isOpen());
    QCOMPARE(preview()->name(), name);
    QTRY_VERIFY_WITH_TIMEOUT(preview()->phase() != FilePreview::Fetching, 10000);
    QCOMPARE(preview()->phase(), phase);
    // Exactly one download, and of this file only.
    QCOMPARE(downloadsLogged(), QStringList{u'"' + name + u'"'});
    QTRY_VERIFY(m_view->isShown(u"previewTitle"_qs));
    QCOMPARE(m_view->text(u"previewTitle"_qs), name);
    // Screen readers meet a dialog named for the preview and the file.
    QCOMPARE(dialog()->findChild<AccessibleDialogName *>()->name(), u"Önizleme: "_qs + name);

    // Each phase shows different items, so each case checks just those that belong to it.
    switch (phase) {
    case FilePreview::Image: {
        QCOMPARE(preview()->description(), shown);
        QQuickItem *image = m_view->find(u"previewImage"_qs);
        QVERIFY(image);
        QCOMPARE(image->property("image").value<QImage>().size(), QSize(64, 48));
        // Never enlarged: drawn at its own size in the middle.
        QCOMPARE(image->property("paintedRect").toRectF().size(), QSizeF(64, 48));
        break;
    }
    case FilePreview::Text:
        QTRY_COMPARE(m_view->text(u"previewText"_qs), shown);
        QCOMPARE(m_view->find(u"previewText"_qs)->property("readOnly").toBool(), true);
        QCOMPARE(m_view->isShown(u"previewNote"_qs), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(m_view->text(u"previewNote"_qs), note);
        break;
    case FilePreview::Other:
        QCOMPARE(m_view->text(u"previewName"_qs), u"Ad: "_qs + name);
        QCOMPARE(m_view->text(u"previewSize"_qs), u"Boyut: 10 B"_qs);
        QVERIFY2(m_view->text(u"previewType"_qs).contains(u"application/octet-stream"_qs),
            qPrintable(m_view->text(u"previewType"_qs)));
        QVERIFY(m_view->isShown(u"previewOpen"_qs));
        QVERIFY(m_view->isShown(u"previewDownload"_qs));
        break;
    default:
        QCOMPARE(m_view->text(u"previewMessage"_qs), shown);
        // The refused picture must not leave decoded pixels behind.
        QVERIFY(preview()->image().isNull());
        break;
    }
}

void TestPreviewView::overTheLimitIsNotFetched()
{
    startStore();
    // Written empty through the store, then stretched to one byte past the limit: the smallest
    // size that must be refused, without writing that much data.
    m_store->writeFile(u"büyük.iso"_qs, {});
    QFile big(m_store->rootPath() + u"/büyük.iso"_qs);
    QVERIFY(big.resize(FilePreview::sizeLimit + 1)); // sparse: the listing tells its size
    showWindow();
    goTo(u"büyük.iso"_qs);
    // The signal is given by its text because the dialog is reached as a plain QObject, which
    // offers no member pointer for it.
    QSignalSpy opens(dialog(), SIGNAL(openRequested(QString)));

    press(Qt::Key_Space);
    QTRY_VERIFY(preview()->isOpen());
    // Compared without waiting: the size in the listing is enough to decide, so there is no
    // fetching phase before it.
    QCOMPARE(preview()->phase(), FilePreview::TooLarge);
    QTRY_COMPARE(m_view->text(u"previewMessage"_qs), u"Dosya önizleme sınırından (64.0 MB) büyük."_qs);
    QVERIFY(m_view->isShown(u"previewDownload"_qs));
    // Nothing was asked of the store but its listing.
    QCOMPARE(downloadsLogged(), QStringList{});
    QCOMPARE(m_store->logLines().size(), 1);

    // "Aç" closes the preview and opens the file with the system's program:
    // downloaded once, into this run's own folder.
    QList<QUrl> opened;
    // Replaced before the click, so no real program starts with the file.
    m_view->state()->openedCopies()->setOpener(std::make_unique<RecordingOpener>(&opened));
    m_view->click(u"previewOpen"_qs);
    QTRY_COMPARE(opens.size(), 1);
    QCOMPARE(opens.first().first().toString(), u"büyük.iso"_qs);
    QTRY_VERIFY(!preview()->isOpen());
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(QFileInfo(opened.first().toLocalFile()).fileName(), u"büyük.iso"_qs);
    // The full size arrives, which shows that the limit holds for the preview and not for opening.
    QCOMPARE(QFileInfo(opened.first().toLocalFile()).size(), FilePreview::sizeLimit + 1);
    QCOMPARE(downloadsLogged().size(), 1);
}

void TestPreviewView::failuresSayWhy_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("serverGone");
    QTest::addColumn<FilePreview::Phase>("phase");
    QTest::addColumn<QString>("message");

    const QString tooLarge = u"Dosya önizleme sınırından (64.0 MB) büyük."_qs;
    ScriptedAnswer cut;
    // The server breaks off partway through these 4096 bytes, so the preview has to end in an
    // error and not show the part it received.
    cut.body = QByteArray(4096, 'x');
    cut.mode = ScriptedAnswer::Mode::CutHalfway;
    QTest::addRow("cut") << cut << false << FilePreview::Failed << u"Bağlantı kesildi."_qs;
    ScriptedAnswer status;
    status.status = 404;
    status.body = "yok";
    QTest::addRow("status") << status << false << FilePreview::Failed << u"Depo 404 durum koduyla yanıt verdi."_qs;
    QTest::addRow("unreachable") << ScriptedAnswer{} << true << FilePreview::Failed << u"Depoya ulaşılamadı."_qs;
    // The listing said 10 bytes: the answer is what counts.
    ScriptedAnswer announced;
    announced.mode = ScriptedAnswer::Mode::Stream;
    // The header announces one byte too many while the body has only ten, so the announced length
    // alone has to cause the refusal.
    announced.headers = {{"Content-Length", QByteArray::number(FilePreview::sizeLimit + 1)}};
    announced.body = "0123456789";
    QTest::addRow("announced past the limit") << announced << false << FilePreview::TooLarge << tooLarge;
    ScriptedAnswer grows;
    grows.mode = ScriptedAnswer::Mode::Stream;
    // No length header is scripted in this row, and the body runs 1 MiB past the limit, so the
    // bytes must be counted as they arrive.
    grows.streamLength = FilePreview::sizeLimit + 1024 * 1024;
    QTest::addRow("grows past the limit") << grows << false << FilePreview::TooLarge << tooLarge;
}

void TestPreviewView::failuresSayWhy()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, serverGone);
    QFETCH(FilePreview::Phase, phase);
    QFETCH(QString, message);
    m_server = std::make_unique<RecordingHttpServer>();
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
    // Answers are handed out in the order they are queued: the listing for the window first, then
    // the answer under test for the download.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {}, {{u"a.txt"_qs, 10}})));
    m_server->enqueue(answer);
    showWindow();
    if (serverGone) {
        // Copied before the server is destroyed, since the address is needed again right after.
        const QUrl endpoint = m_server->endpoint();
        m_server.reset();
        EndpointTesting::overrideEndpointUrl(endpoint); // nobody listens there now
    }

    // No goTo() is needed, because a.txt is the only row and already current.
    press(Qt::Key_Space);
    QTRY_VERIFY(preview()->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(preview()->phase() != FilePreview::Fetching, 20000);
    QCOMPARE(preview()->phase(), phase);
    QTRY_COMPARE(m_view->text(u"previewMessage"_qs), message);
    QVERIFY(m_view->isShown(u"previewOpen"_qs));
    // Request 0 was the listing, so the download is request 1. In the unreachable row there is no
    // server left to ask.
    if (m_server)
        QCOMPARE(m_server->requests().at(1).body, QByteArray("action=download&path=a.txt"));
}

void TestPreviewView::cancelWhileFetching_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::addRow("button") << true;
    QTest::addRow("Escape") << false;
}

void TestPreviewView::cancelWhileFetching()
{
    QFETCH(bool, byButton);
    m_server = std::make_unique<RecordingHttpServer>();
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Klasör"_qs}, {{u"yavaş.txt"_qs, 2048}})));
    ScriptedAnswer slow;
    slow.body = QByteArray(2048, 'y');
    // Half of the 2048 bytes arrive and then nothing more, which gives the test a steady moment to
    // cancel in: the text stays at "1.00 KB / 2.00 KB".
    slow.mode = ScriptedAnswer::Mode::HalfThenSilent;
    m_server->enqueue(slow);
    showWindow();
    goTo(u"yavaş.txt"_qs);

    press(Qt::Key_Space);
    QTRY_COMPARE(m_view->text(u"previewProgressText"_qs), u"1.00 KB / 2.00 KB"_qs);
    QVERIFY(m_view->isShown(u"previewCancel"_qs));
    // Counted just before cancelling, so connections closed earlier do not matter. The rise by one
    // shows that cancelling drops the transfer and does not merely hide the dialog.
    const int closedBefore = m_server->closedConnectionCount();
    if (byButton)
        m_view->click(u"previewCancel"_qs);
    else
        press(Qt::Key_Escape);
    QTRY_VERIFY(!preview()->isOpen());
    QTRY_COMPARE(m_server->closedConnectionCount(), closedBefore + 1);
    QTRY_VERIFY(!dialogShown());
    QCOMPARE(currentName(), u"yavaş.txt"_qs);
    QTRY_VERIFY(m_view->findEvenHidden(u"entryList"_qs)->hasActiveFocus());
}

void TestPreviewView::stepsOverFolders()
{
    startStore();
    m_store->writeFile(u"A klasörü/x.txt"_qs, "x");
    m_store->writeFile(u"Z klasörü/y.txt"_qs, "y");
    m_store->writeFile(u"bir.txt"_qs, "1");
    // A picture between two text files, so a step also has to change the kind of view.
    m_store->writeFile(u"iki.png"_qs, pngOf(8, 8));
    m_store->writeFile(u"üç.txt"_qs, "3");
    showWindow();
    goTo(u"bir.txt"_qs);

    press(Qt::Key_Space);
    QTRY_VERIFY(preview()->isOpen());
    // Both ends are tried: a further Right on üç.txt and a further Left on bir.txt stay where they
    // are and fetch nothing. The shown files are therefore bir, iki, üç, iki, bir, iki, which
    // makes the six downloads counted at the end.
    const QList<QPair<int, QString>> steps{{Qt::Key_Right, u"iki.png"_qs}, {Qt::Key_Right, u"üç.txt"_qs},
        {Qt::Key_Right, u"üç.txt"_qs}, {Qt::Key_Left, u"iki.png"_qs}, {Qt::Key_Left, u"bir.txt"_qs},
        {Qt::Key_Left, u"bir.txt"_qs}, {Qt::Key_Right, u"iki.png"_qs}};
    for (const auto &[key, name] : steps) {
        press(key);
        QVERIFY(preview()->isOpen());
        QCOMPARE(preview()->name(), name);
        QCOMPARE(currentName(), name); // the list follows
        // Waiting for each file to finish keeps a step from cutting the previous download short,
        // which would upset the count.
        QTRY_VERIFY(preview()->phase() != FilePreview::Fetching);
        QCOMPARE(preview()->phase(), name.endsWith(u".png"_qs) ? FilePreview::Image : FilePreview::Text);
    }
    press(Qt::Key_Escape);
    QTRY_VERIFY(!preview()->isOpen());
    QCOMPARE(currentName(), u"iki.png"_qs);
    // Each file was fetched each time it was shown; no folder ever.
    QCOMPARE(downloadsLogged().size(), 6);
}

void TestPreviewView::closeKeysLeaveTheFileCurrent_data()
{
    QTest::addColumn<int>("key");
    QTest::addRow("Escape") << int(Qt::Key_Escape);
    QTest::addRow("Space") << int(Qt::Key_Space);
}

void TestPreviewView::closeKeysLeaveTheFileCurrent()
{
    QFETCH(int, key);
    startStore();
    m_store->writeFile(u"a.txt"_qs, "a");
    m_store->writeFile(u"b.txt"_qs, "b");
    m_store->writeFile(u"c.txt"_qs, "c");
    showWindow();
    goTo(u"a.txt"_qs);
    press(Qt::Key_Space);
    QTRY_VERIFY(preview()->isOpen());
    // Moves on to b.txt first, so the row left current after closing is the file last shown and
    // not the one the preview started with.
    press(Qt::Key_Right);
    QTRY_COMPARE(preview()->phase(), FilePreview::Text);

    press(key);
    QTRY_VERIFY(!dialogShown());
    QVERIFY(!preview()->isOpen());
    QCOMPARE(currentName(), u"b.txt"_qs);
    // The focus must be back on the list before the next Down can reach it.
    QTRY_VERIFY(m_view->findEvenHidden(u"entryList"_qs)->hasActiveFocus());
    // The list has its keys back.
    press(Qt::Key_Down);
    QCOMPARE(currentName(), u"c.txt"_qs);
}

void TestPreviewView::spaceInTypeAheadStaysInTheName()
{
    startStore();
    m_store->writeFile(u"x.txt"_qs, "x");
    m_store->writeFile(u"ab c.txt"_qs, "c");
    m_store->writeFile(u"ab d.txt"_qs, "d");
    showWindow();
    goTo(u"x.txt"_qs);

    // The two names differ only after the space, and "ab c.txt" comes first. Landing on "ab d.txt"
    // proves that the space was taken as part of the typed name and did not open the preview.
    m_view->type(u"ab d"_qs);
    QCOMPARE(currentName(), u"ab d.txt"_qs);
    QVERIFY(!preview()->isOpen());
    QCOMPARE(downloadsLogged(), QStringList{});
}

void TestPreviewView::selectionBarPreviewsOneFile()
{
    startStore();
    m_store->writeFile(u"Klasör/x.txt"_qs, "x");
    m_store->writeFile(u"a.txt"_qs, "a");
    m_store->writeFile(u"b.txt"_qs, "b");
    showWindow();

    goTo(u"Klasör"_qs);
    QTest::keyClick(m_view->window(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(m_view->isShown(u"selectionBar"_qs));
    QVERIFY(!m_view->isShown(u"selectionPreview"_qs)); // a folder
    // The same key takes the folder out of the selection again, so that b.txt will be selected
    // alone.
    QTest::keyClick(m_view->window(), Qt::Key_Space, Qt::ControlModifier);
    goTo(u"b.txt"_qs);
    QTest::keyClick(m_view->window(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(m_view->isShown(u"selectionPreview"_qs));
    goTo(u"a.txt"_qs);
    QTest::keyClick(m_view->window(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(!m_view->isShown(u"selectionPreview"_qs)); // two files
    // Removes a.txt again; with one file left the button has to return.
    QTest::keyClick(m_view->window(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(m_view->isShown(u"selectionPreview"_qs));
    // Moves the current row away from the selected file, so the button can only arrive at b.txt by
    // going by the selection.
    goTo(u"Klasör"_qs);

    m_view->click(u"selectionPreview"_qs);
    QTRY_VERIFY(preview()->isOpen());
    QCOMPARE(preview()->name(), u"b.txt"_qs);
    QCOMPARE(currentName(), u"b.txt"_qs);
    QTRY_COMPARE(preview()->phase(), FilePreview::Text);
    QTRY_COMPARE(m_view->text(u"previewText"_qs), u"b"_qs);
    // Escape closes the preview, not the selection under it.
    press(Qt::Key_Escape);
    QTRY_VERIFY(!dialogShown());
    QCOMPARE(m_view->state()->entries()->selectedCount(), 1);
    QCOMPARE(currentName(), u"b.txt"_qs);
}

void TestPreviewView::nothingReachesTheDisk()
{
    startStore();
    m_store->writeFile(u"foto.png"_qs, pngOf(320, 200));
    m_store->writeFile(u"not.txt"_qs, QByteArray(100000, 'n'));
    m_store->writeFile(u"veri.bin"_qs, QByteArray(5000, '\0'));
    showWindow();
    // Taken after the window is up, so files written during start-up belong to the starting state
    // and do not count as a difference.
    const QMap<QString, QByteArray> before = snapshot(m_scratch.path());
    // Guards against an empty or misplaced snapshot, with which the final comparison would prove
    // nothing.
    QVERIFY(before.size() > 3); // the store's files are in it

    press(Qt::Key_Home);
    press(Qt::Key_Space);
    // The names stand in the order of the list, because each Right has to lead to the next one.
    // The last Right on veri.bin goes nowhere, hence three downloads.
    for (const QString &name : {u"foto.png"_qs, u"not.txt"_qs, u"veri.bin"_qs}) {
        QTRY_VERIFY(preview()->isOpen() && preview()->phase() != FilePreview::Fetching);
        QCOMPARE(preview()->name(), name);
        // A failed preview would leave no files behind either, so it must not pass for a clean
        // one.
        QVERIFY(preview()->phase() != FilePreview::Failed);
        press(Qt::Key_Right);
    }
    press(Qt::Key_Escape);
    QTRY_VERIFY(!preview()->isOpen());
    QCOMPARE(downloadsLogged().size(), 3);
    // Compares names and contents, so a file that was added, removed or altered shows up alike.
    QCOMPARE(snapshot(m_scratch.path()), before);
}

QTEST_MAIN(TestPreviewView)
#include "tst_preview_view.moc"
