// Ctrl+V uploads what was copied in the system's file manager, or a copied
// image as a PNG, into the folder on show, against the companion store.

#include "endpoint.h"
#include "fake_file_dialogs.h"
#include "file_manager_screen_state.h"
#include "local_files.h"
#include "store_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Each test fills the real clipboard, calls pasteFromClipboard() and waits for the final status
// message. Only then does it compare the store's folder with the local files.
class TestPasteUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void pastedFilesAreUploaded_data();
    void pastedFilesAreUploaded();
    void pastedImageIsAPng();

private:
    QString waitForMessage(const QString &after = {});

    // New for each row, so whatever is found in it was uploaded by that row.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<FileManagerScreenState> m_state;
    std::unique_ptr<QSignalSpy> m_messages;
    // Shared by all rows and not emptied between them, which is harmless because only the files
    // put on the clipboard are meant to be uploaded.
    QTemporaryDir m_local;
    QStringList m_prompts;
};

void TestPasteUpload::init()
{
    m_store = std::make_unique<StoreFixture>();
    // Set before the state is built, so that the state talks to this store from the start.
    EndpointTesting::overrideEndpointUrl(m_store->endpoint());
    FileDialogService::setInstance(std::make_unique<FakeFileDialogs>());
    QVERIFY(m_local.isValid());
    m_state = std::make_unique<FileManagerScreenState>();
    m_messages = std::make_unique<QSignalSpy>(m_state.get(), &FileManagerScreenState::statusMessage);
    m_prompts.clear();
    // Every question is noted and answered with yes, so a row can count how many its upload asked.
    connect(m_state.get(), &FileManagerScreenState::promptRequested, this, [this](PromptRequest *request) {
        m_prompts << request->message;
        // Answered from the event loop, after the code that raised the signal has returned. With
        // the request as context, the call is dropped if the request dies first.
        QTimer::singleShot(0, request, [request] { request->finish(true); }); // "Yükle"
    });
}

void TestPasteUpload::cleanup()
{
    // The reload after an upload answered: nothing is left in flight when the state goes.
    QTRY_VERIFY_WITH_TIMEOUT(!m_state->isLoading(), 30000);
    // The spy goes before the state it watches, and the clipboard is emptied so that nothing
    // carries over into the next row.
    m_messages.reset();
    m_state.reset();
    QGuiApplication::clipboard()->clear();
    FileDialogService::setInstance(nullptr);
    EndpointTesting::overrideEndpointUrl({});
    m_store.reset();
}

// The last message once it is no longer `after` (the upload's "Yükleniyor...").
QString TestPasteUpload::waitForMessage(const QString &after)
{
    // Looks at the latest message only, so the progress text passed as `after` is skipped until
    // the outcome replaces it.
    if (!QTest::qWaitFor([&] { return !m_messages->isEmpty() && m_messages->constLast().constFirst() != after; }, 30000))
        return u"<no message>"_qs;
    return m_messages->constLast().constFirst().toString();
}

void TestPasteUpload::pastedFilesAreUploaded_data()
{
    QTest::addColumn<QStringList>("copied"); // local names ("/" at the end: a folder), or whole URLs
    QTest::addColumn<QString>("text"); // plain text on the clipboard too
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("prompts"); // a folder or several items: the job's one question
    QTest::addColumn<QStringList>("stored"); // on the store's disk afterwards

    QTest::addRow("one file") << QStringList{u"not.txt"_qs} << QString() << u"Dosya başarıyla yüklendi."_qs << 0
                              << QStringList{u"not.txt"_qs};
    QTest::addRow("two files") << QStringList{u"a.txt"_qs, u"b.txt"_qs} << QString() << u"2 dosya yüklendi."_qs << 0
                               << QStringList{u"a.txt"_qs, u"b.txt"_qs};
    QTest::addRow("a folder") << QStringList{u"Tatil/"_qs} << QString() << u"2 dosya yüklendi."_qs << 1
                              << QStringList{u"Tatil/1.txt"_qs, u"Tatil/alt/2.txt"_qs};
    // The web link is passed over without spoiling the paste: one file remains, hence the message
    // for a single file.
    QTest::addRow("web link beside a file") << QStringList{u"https://example.com/x.txt"_qs, u"c.txt"_qs} << QString()
                                            << u"Dosya başarıyla yüklendi."_qs << 0 << QStringList{u"c.txt"_qs};
    QTest::addRow("web link only") << QStringList{u"https://example.com/x.txt"_qs} << QString()
                                   << u"Panoda yüklenecek dosya yok."_qs << 0 << QStringList();
    // Text that reads like a local path is still only text and must not be uploaded as a file.
    QTest::addRow("text only") << QStringList() << u"/etc/passwd"_qs << u"Panoda yüklenecek dosya yok."_qs << 0
                               << QStringList();
}

void TestPasteUpload::pastedFilesAreUploaded()
{
    QFETCH(QStringList, copied);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, prompts);
    QFETCH(QStringList, stored);
    QList<QUrl> urls;
    for (const QString &item : std::as_const(copied)) {
        if (item.startsWith(u"https:"_qs)) {
            urls.append(QUrl(item));
        } else if (item.endsWith(u'/')) {
            // Creating "Tatil/alt" creates "Tatil" as well, so both files below have their folder.
            QVERIFY(QDir().mkpath(m_local.filePath(item + u"alt"_qs)));
            writeFile(m_local.filePath(item + u"1.txt"_qs), "1");
            writeFile(m_local.filePath(item + u"alt/2.txt"_qs), "2");
            // The closing slash is cut off, so "Tatil/" becomes a URL that names the folder
            // itself.
            urls.append(QUrl::fromLocalFile(m_local.filePath(item.chopped(1))));
        } else {
            // Each file contains its own name, so contents that got swapped between two files
            // would be noticed.
            writeFile(m_local.filePath(item), item.toUtf8());
            urls.append(QUrl::fromLocalFile(m_local.filePath(item)));
        }
    }
    // The clipboard takes ownership of the data, so it is not deleted here.
    auto *data = new QMimeData;
    // An empty list is not set, so the text-only row offers no URL format at all.
    if (!urls.isEmpty())
        data->setUrls(urls);
    if (!text.isEmpty())
        data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);

    m_state->pasteFromClipboard();
    QCOMPARE(waitForMessage(u"Yükleniyor... Lütfen bekleyin."_qs), message);
    QCOMPARE(m_prompts.size(), prompts);
    QStringList onStore;
    for (const QString &path : std::as_const(stored)) {
        QCOMPARE(m_store->readFile(path), readFile(m_local.filePath(path)));
        // Only the first part of the path is kept, because the root listing shows just that:
        // "Tatil/1.txt" and "Tatil/alt/2.txt" both give "Tatil", and one of the two is removed
        // below.
        onStore << path.section(u'/', 0, 0);
    }
    onStore.removeDuplicates();
    // Comparing the whole root also proves that nothing else was stored; for the refused pastes it
    // has to be empty.
    QCOMPARE(folderEntries(m_store->rootPath()), onStore);
}

void TestPasteUpload::pastedImageIsAPng()
{
    QImage image(64, 40, QImage::Format_ARGB32);
    image.fill(QColor(33, 150, 243));
    image.setPixelColor(3, 5, Qt::red); // a shot is never one colour only
    QGuiApplication::clipboard()->setImage(image);
    m_state->pasteFromClipboard();
    QCOMPARE(waitForMessage(u"Yükleniyor... Lütfen bekleyin."_qs), u"Dosya başarıyla yüklendi."_qs);
    const QStringList names = folderEntries(m_store->rootPath());
    QCOMPARE(names.size(), 1);
    // The name contains the moment of pasting, so only its shape can be checked. Dots separate the
    // parts of the time.
    static const QRegularExpression shot(u"^Ekran görüntüsü \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.png$"_qs);
    QVERIFY2(shot.match(names.first()).hasMatch(), qPrintable(names.first()));
    const QByteArray png = m_store->readFile(names.first());
    QVERIFY(png.startsWith("\x89PNG"));
    QImage uploaded;
    QVERIFY(uploaded.loadFromData(png, "PNG"));
    // The decoder may choose another pixel format, and images of different formats can compare as
    // unequal. After converting, only the pixels count, and PNG keeps those exactly.
    QCOMPARE(uploaded.convertToFormat(QImage::Format_ARGB32), image);
}

QTEST_MAIN(TestPasteUpload)
#include "tst_paste_upload.moc"
