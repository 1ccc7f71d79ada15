// A single upload or download onto a name already there: asked first,
// and "İkisini de sakla" keeps both under the next free name.

#include "endpoint.h"
#include "fake_file_dialogs.h"
#include "file_manager_screen_state.h"
#include "local_files.h"
#include "store_entry.h"
#include "store_fixture.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The scripted user's choice: Replace ends the request with finish(true), Cancel with
// finish(false), and KeepBoth takes the separate finishKeepBoth() path.
enum class Answer { Replace, KeepBoth, Cancel };
} // namespace

// Every test function and data row gets a new store, state and message spy from init(), but
// m_local is one directory for the whole class. What an earlier row wrote there is still present
// in the next, so a test that counts local entries needs a folder of its own.
class TestNameClash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void uploadOntoListedName_data();
    void uploadOntoListedName();
    void downloadKeepsBoth();

private:
    /// Shows the store's root and waits for its rows.
    void showRoot();

    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<FileManagerScreenState> m_state;
    std::unique_ptr<QSignalSpy> m_messages;
    // Not owned: init() moves the object into FileDialogService and keeps this pointer only to
    // queue dialog outcomes. Don't use it after cleanup().
    FakeFileDialogs *m_dialogs = nullptr;
    QTemporaryDir m_local;
    Answer m_answer = Answer::Cancel;
    QStringList m_prompts; // "message|accept|keep both"
    // Becomes null when the request object is destroyed, which is how the cancel row sees that the
    // flow is over.
    QPointer<PromptRequest> m_asked;
};

void TestNameClash::init()
{
    m_store = std::make_unique<StoreFixture>();
    // The endpoint and dialog overrides are both in place before the state is constructed, so
    // nothing it does can reach the defaults.
    EndpointTesting::overrideEndpointUrl(m_store->endpoint());
    auto dialogs = std::make_unique<FakeFileDialogs>();
    m_dialogs = dialogs.get();
    FileDialogService::setInstance(std::move(dialogs));
    QVERIFY(m_local.isValid());
    m_state = std::make_unique<FileManagerScreenState>();
    m_messages = std::make_unique<QSignalSpy>(m_state.get(), &FileManagerScreenState::statusMessage);
    m_prompts.clear();
    connect(m_state.get(), &FileManagerScreenState::promptRequested, this, [this](PromptRequest *request) {
        m_prompts << request->message + u'|' + request->acceptLabel + u'|' + request->keepBothLabel;
        m_asked = request;
        const Answer answer = m_answer;
        // The answer comes from the event loop, after the promptRequested emission has returned,
        // as a user's click would. With the request as context object, the timer is dropped if the
        // request dies first, so the captured pointer cannot dangle.
        QTimer::singleShot(0, request, [request, answer] {
            if (answer == Answer::KeepBoth)
                request->finishKeepBoth();
            else
                request->finish(answer == Answer::Replace);
        });
    });
}

void TestNameClash::cleanup()
{
    // Takes things down in reverse order of use: the spy before the state it watches, the state
    // before the store it talks to.
    m_messages.reset();
    m_state.reset();
    FileDialogService::setInstance(nullptr);
    EndpointTesting::overrideEndpointUrl({});
    m_store.reset();
}

void TestNameClash::showRoot()
{
    QSignalSpy listed(m_state.get(), &FileManagerScreenState::listingChanged);
    m_state->reload();
    QVERIFY(listed.wait(10000));
}

void TestNameClash::uploadOntoListedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("onStore"); // besides `name` itself
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("savedAs"); // where the upload's bytes are afterwards; none: not sent
    QTest::addRow("Değiştir") << u"rapor.pdf"_qs << QStringList() << Answer::Replace << u"rapor.pdf"_qs;
    QTest::addRow("İptal") << u"rapor.pdf"_qs << QStringList() << Answer::Cancel << QString();
    QTest::addRow("İkisini de sakla") << u"rapor.pdf"_qs << QStringList() << Answer::KeepBoth << u"rapor (2).pdf"_qs;
    QTest::addRow("(2) taken") << u"rapor.pdf"_qs << QStringList{u"rapor (2).pdf"_qs} << Answer::KeepBoth
                               << u"rapor (3).pdf"_qs;
    QTest::addRow("a folder takes (2)") << u"notlar"_qs << QStringList{u"notlar (2)/"_qs} << Answer::KeepBoth
                                        << u"notlar (3)"_qs;
    // A leading dot does not start an extension, so the number goes at the end; in the next row
    // only ".gz" counts as one, which gives "yedek.tar" + " (2)" + ".gz".
    QTest::addRow("dotfile") << u".bashrc"_qs << QStringList() << Answer::KeepBoth << u".bashrc (2)"_qs;
    QTest::addRow("last dot only") << u"yedek.tar.gz"_qs << QStringList() << Answer::KeepBoth
                                   << u"yedek.tar (2).gz"_qs;
}

void TestNameClash::uploadOntoListedName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, onStore);
    QFETCH(Answer, answer);
    QFETCH(QString, savedAs);
    m_store->writeFile(name, "old");
    for (const QString &other : std::as_const(onStore)) {
        if (other.endsWith(u'/'))
            QVERIFY(QDir().mkpath(m_store->rootPath() + u'/' + other));
        else
            m_store->writeFile(other, "other");
    }
    // Taken once the store is fully prepared, so the cancel row can show that no entry was added
    // or removed.
    const QStringList before = folderEntries(m_store->rootPath());
    showRoot();
    const QString path = m_local.filePath(name);
    writeFile(path, "new");
    m_answer = answer;
    m_state->uploadDropped({QUrl::fromLocalFile(path)});
    QTRY_COMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.first(), u'\'' + name + u"' bu klasörde zaten var.|Değiştir|İkisini de sakla"_qs);
    if (savedAs.isEmpty()) {
        // The flow has ended once its question is gone: nothing sent, nothing said.
        QTRY_VERIFY(!m_asked);
        QCOMPARE(m_state->transfers()->rowCount(), 0);
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(m_store->readFile(name), QByteArray("old"));
        QCOMPARE(folderEntries(m_store->rootPath()), before);
        return;
    }
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(m_messages->at(0).first().toString(), u"Yükleniyor... Lütfen bekleyin."_qs);
    QCOMPARE(m_messages->at(1).first().toString(), u"Dosya başarıyla yüklendi."_qs);
    QCOMPARE(m_store->readFile(savedAs), QByteArray("new"));
    // Only with Replace are savedAs and name equal; when both are kept, the listed file must still
    // hold its old bytes.
    QCOMPARE(m_store->readFile(name), savedAs == name ? QByteArray("new") : QByteArray("old"));
    for (const QString &other : std::as_const(onStore)) {
        if (!other.endsWith(u'/'))
            QCOMPARE(m_store->readFile(other), QByteArray("other"));
    }
}

void TestNameClash::downloadKeepsBoth()
{
    m_store->writeFile(u"fatura.pdf"_qs, "store");
    // A subfolder keeps files left in m_local by the upload rows out of the entry count below.
    const QString into = m_local.filePath(u"hedef"_qs);
    QVERIFY(QDir().mkpath(into));
    writeFile(into + u"/fatura.pdf"_qs, "mine");
    writeFile(into + u"/fatura (2).pdf"_qs, "mine too");
    // Must be queued before downloadFile(), which gets its target folder from this outcome.
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into));
    m_answer = Answer::KeepBoth;
    m_state->downloadFile(u"fatura.pdf"_qs, u"fatura.pdf"_qs);
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(m_prompts,
        QStringList{u"'fatura.pdf' bu klasörde zaten var. Değiştirilsin mi?|Değiştir|İkisini de sakla"_qs});
    QCOMPARE(m_messages->at(1).first().toString(), u"Dosya indirildi: "_qs + into + u"/fatura (3).pdf"_qs);
    QCOMPARE(readFile(into + u"/fatura.pdf"_qs), QByteArray("mine"));
    QCOMPARE(readFile(into + u"/fatura (2).pdf"_qs), QByteArray("mine too"));
    QCOMPARE(readFile(into + u"/fatura (3).pdf"_qs), QByteArray("store"));
    // The two local files plus the download make three.
    QCOMPARE(folderEntries(into).size(), 3); // no temporary left behind
}

QTEST_MAIN(TestNameClash)
#include "tst_name_clash.moc"
