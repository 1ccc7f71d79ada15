// Stored files opened with the system's program: the private copy, its
// cleanup (at exit and after a crash), the question before a type that runs
// code, and saving back only on a yes, against the companion store and the
// recording server.

#include "endpoint.h"
#include "file_manager_screen_state.h"
#include "opened_copies.h"
#include "prompt_request.h"
#include "recording_http_server.h"
#include "recording_opener.h"
#include "store_fixture.h"
#include "view_harness.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat looks at the path itself, so a symbolic link reports its own mode and not that of its
// target. The mask 07777 keeps setuid, setgid and sticky next to the permission bits, so a
// comparison with 0700 also fails when one of those is set. A path that cannot be read gives -1,
// which equals no expected mode.
int modeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Truncating keeps the same file on disk and changes it in place, which the "inPlace" rows rely
// on. The check macros return from this helper only: a failure is recorded, but the calling test
// runs on.
void writeLocal(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// An unreadable file and an empty one both give an empty array, so compare the result with
// non-empty content or check separately that the file exists.
QByteArray readLocal(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The prefix comes from OpenedCopies itself, so the planted folder keeps matching what the sweep
// looks for when the prefix changes.
QString leftover(const QString &base, const char *suffix)
{
    return base + QLatin1Char('/') + OpenedCopies::folderPrefix() + QLatin1String(suffix);
}

} // namespace

class TestOpenedCopies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void opensAPrivateCopy();
    void leftoversOfDeadRunsOnly_data();
    void leftoversOfDeadRunsOnly();
    void typeThatRunsCodeIsAsked_data();
    void typeThatRunsCodeIsAsked();
    void savedBackOnlyOnYes_data();
    void savedBackOnlyOnYes();
    void quitDialogOffersTheUpload();
    void openedFromTheBarAndTheKey();

private:
    /// A screen on `endpoint` whose copies go under m_temp
    void makeState(const QUrl &endpoint);
    /// Opens `path` and waits until it was handed to the system: its copy.
    QString openCopy(const QString &path);
    /// The next question, answered `yes`; its text.
    QString answerNext(bool yes);

    // One folder for the whole run; each test's own temporary folder is created inside it, so it
    // has to outlive them all.
    QTemporaryDir m_base; // made before TMPDIR is changed
    std::unique_ptr<QTemporaryDir> m_temp; // the system's temporary folder, new for each test
    // Set only by the tests that need a store with real files; it stays null in the others, and
    // resetting it then does nothing.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<FileManagerScreenState> m_state;
    // Filled by the RecordingOpener through a plain pointer, one URL for each hand-over, so the
    // list must outlive every state that uses it.
    QList<QUrl> m_opened;
    // Weak pointers, because a request may be destroyed before the test gets round to answering
    // it.
    QList<QPointer<PromptRequest>> m_prompts;
};

// The same test object serves every test and data row, so the folder is replaced and the lists are
// emptied here. TMPDIR has to point at the new folder before a state is built, since building one
// already sweeps the temporary folder for leftovers.
void TestOpenedCopies::init()
{
    m_temp = std::make_unique<QTemporaryDir>(m_base.filePath(u"tmp-XXXXXX"_qs));
    QVERIFY(m_temp->isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
    m_opened.clear();
    m_prompts.clear();
}

void TestOpenedCopies::cleanup()
{
    // The state goes first, while its store and its temporary folder still exist, because
    // destroying it removes its own copies from that folder.
    m_state.reset();
    EndpointTesting::overrideEndpointUrl({});
    m_store.reset();
    m_temp.reset();
}

// The endpoint is overridden before the state is built, so the state never sees another one. The
// opener is swapped before a file can be opened, which keeps the test from starting a real
// program.
void TestOpenedCopies::makeState(const QUrl &endpoint)
{
    EndpointTesting::overrideEndpointUrl(endpoint);
    m_state = std::make_unique<FileManagerScreenState>();
    m_state->openedCopies()->setOpener(std::make_unique<RecordingOpener>(&m_opened));
    connect(m_state.get(), &FileManagerScreenState::promptRequested, this,
        [this](PromptRequest *request) { m_prompts.append(request); });
}

// Waits for the list to grow and not merely to be non-empty, because it may hold earlier openings:
// opening not.txt a second time takes it from 1 to 2. After 5 seconds without an opening the
// result is empty, which callers check.
QString TestOpenedCopies::openCopy(const QString &path)
{
    const qsizetype before = m_opened.size();
    m_state->openStoredFile(path);
    if (!QTest::qWaitFor([&] { return m_opened.size() > before; }, 5000))
        return {};
    return m_opened.last().toLocalFile();
}

// Gives "message|accept label|reject label" as one string, so a single comparison covers all
// three. The result is empty when no question came within 5 seconds or the request was gone
// already.
QString TestOpenedCopies::answerNext(bool yes)
{
    if (!QTest::qWaitFor([&] { return !m_prompts.isEmpty(); }, 5000))
        return {};
    // Taken off the list, so an emptied list afterwards shows that nothing was asked twice. The
    // text is read before finish(), as the request need not survive its answer.
    QPointer<PromptRequest> request = m_prompts.takeFirst();
    const QString text = request
        ? request->message + QLatin1Char('|') + request->acceptLabel + QLatin1Char('|') + request->rejectLabel
        : QString();
    if (request)
        request->finish(yes);
    return text;
}

void TestOpenedCopies::opensAPrivateCopy()
{
    RecordingHttpServer server;
    // Only one answer is queued, enough for the single download the test allows.
    server.enqueue(ScriptedAnswer {200, {{"Content-Type", "application/octet-stream"}}, "merhaba", {}});
    makeState(server.endpoint());
    const QString copy = openCopy(u"Belgeler/not.txt"_qs);
    QVERIFY(!copy.isEmpty());

    // One request in all: building the state sent nothing by itself.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("POST"));
    // The path travels as form data, so its slash arrives as %2F.
    QCOMPARE(server.requests().first().body, QByteArray("action=download&path=Belgeler%2Fnot.txt"));
    QCOMPARE(m_state->transfers()->count(), 1); // shown like a download

    // <temp>/<run>/<n>/not.txt: the run's folder and the copy's own are the user's alone.
    const QString run = m_state->openedCopies()->runFolderPath();
    QCOMPARE(QFileInfo(run).dir().path(), m_temp->path());
    QVERIFY(QFileInfo(run).fileName().startsWith(OpenedCopies::folderPrefix()));
    QVERIFY(copy.startsWith(run + QLatin1Char('/')));
    QCOMPARE(QFileInfo(copy).fileName(), u"not.txt"_qs);
    QCOMPARE(readLocal(copy), QByteArray("merhaba"));
    // The modes are compared exactly, so a mode that is too tight fails just like one that is too
    // open.
    QCOMPARE(modeOf(run), 0700);
    QCOMPARE(modeOf(QFileInfo(copy).path()), 0700);
    QCOMPARE(modeOf(copy), 0600);

    // Another run starting meanwhile leaves this live run's folder alone.
    { const FileManagerScreenState another; }
    // The other state has been built and destroyed by now, so neither its sweep at start nor its
    // own clean-up at the end took this copy.
    QVERIFY(QFileInfo::exists(copy));

    // Opened again: the same copy, no second download.
    QCOMPARE(openCopy(u"Belgeler/not.txt"_qs), copy);
    QCOMPARE(server.requests().size(), 1);

    // The folder's path was copied into `run` beforehand, because there is no state left to ask
    // afterwards.
    m_state.reset(); // the program ends
    QVERIFY(!QFileInfo::exists(run));
    // Hidden and System bring in dot files and dangling links, so a forgotten lock file would show
    // up here too.
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
        QStringList());
}

// Only the first row combines all that a removal needs: our prefix, a real folder, a lock file,
// and nobody holding the lock. Each other row takes away one of these.
void TestOpenedCopies::leftoversOfDeadRunsOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::addRow("crashed run") << u"dead"_qs << true;
    QTest::addRow("running program") << u"live"_qs << false;
    QTest::addRow("no lock file") << u"unlocked"_qs << false;
    QTest::addRow("someone else's name") << u"other"_qs << false;
    QTest::addRow("link with our name") << u"link"_qs << false;
}

void TestOpenedCopies::leftoversOfDeadRunsOnly()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // What a removal must never reach through a link inside the folder.
    QTemporaryDir outside;
    writeLocal(outside.filePath(u"keep.txt"_qs), "kalsın");

    const QString name = kind == u"other" ? m_temp->filePath(u"file-manager-open-draft"_qs)
                                           : leftover(m_temp->path(), "4242-00000000deadbeef");
    // Stays -1 when no lock is held, which also tells the end of the test that there is nothing to
    // close.
    int held = -1;
    if (kind == u"link") {
        // Here the run folder itself is a link to the outside folder. The lock file put there
        // makes the target look like a dead run to code that follows the link.
        QVERIFY(QFile::link(outside.path(), name));
        writeLocal(outside.filePath(u".lock"_qs), {});
    } else {
        // Nested folders make the removal work recursively. The two links, one to a folder and one
        // to a file, must go as links while their targets stay.
        QVERIFY(QDir().mkpath(name + u"/1/deep"_qs));
        writeLocal(name + u"/1/not.txt"_qs, "eski");
        QVERIFY(QFile::link(outside.path(), name + u"/1/deep/out"_qs));
        QVERIFY(QFile::link(outside.filePath(u"keep.txt"_qs), name + u"/1/keep-link"_qs));
        if (kind != u"unlocked")
            writeLocal(name + u"/.lock"_qs, {});
        if (kind == u"live") {
            // The lock is taken on the folder, not on the .lock file inside it. An flock belongs
            // to the open file description, so this descriptor blocks a second one even within the
            // same process and can play another running program. LOCK_NB makes a taken lock fail
            // at once instead of hanging the test.
            held = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        }
    }

    makeState(QUrl(u"http://127.0.0.1:9/kestrova/api.php"_qs)); // the sweep is at start
    // Closed only after the state was built, because closing the descriptor gives up the lock and
    // the folder would then count as dead.
    if (held >= 0)
        ::close(held);
    // exists() follows links, so isSymLink() is needed to notice a link that is still there
    // although its target has gone.
    QCOMPARE(QFileInfo(name).exists() || QFileInfo(name).isSymLink(), !removed);
    QCOMPARE(readLocal(outside.filePath(u"keep.txt"_qs)), QByteArray("kalsın"));
    if (kind == u"link")
        QVERIFY(QFileInfo::exists(outside.filePath(u".lock"_qs)));
}

// For names that are asked about, `yes` is the answer given; for the others it only says that the
// file opens without a question.
void TestOpenedCopies::typeThatRunsCodeIsAsked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("yes");
    QTest::addRow("exe, cancelled") << u"kur.exe"_qs << true << false;
    QTest::addRow("upper case, opened") << u"KUR.BAT"_qs << true << true;
    QTest::addRow("trailing dot") << u"a.js."_qs << true << false;
    QTest::addRow("shell script") << u"calistir.sh"_qs << true << false;
    QTest::addRow("desktop entry") << u"uygulama.desktop"_qs << true << false;
    QTest::addRow("AppImage") << u"araç.AppImage"_qs << true << false;
    QTest::addRow("shortcut") << u"kisayol.lnk"_qs << true << false;
    QTest::addRow("text") << u"notlar.txt"_qs << false << true;
    // Only the ending counts: "exe" stands before the last dot here, so this is a PDF.
    QTest::addRow("exe inside the name") << u"exe.pdf"_qs << false << true;
}

void TestOpenedCopies::typeThatRunsCodeIsAsked()
{
    QFETCH(QString, name);
    QFETCH(bool, asked);
    QFETCH(bool, yes);
    QCOMPARE(OpenedCopies::runsCode(name), asked);
    RecordingHttpServer server;
    server.setDefaultAnswer(ScriptedAnswer {200, {{"Content-Type", "application/octet-stream"}}, "MZ", {}});
    makeState(server.endpoint());
    // Called directly and not through openCopy(), which would wait for an opening that cannot
    // happen before the question is answered.
    m_state->openStoredFile(name);
    if (asked) {
        const QString question = answerNext(yes);
        QCOMPARE(question,
            u"'%1' bir program olarak çalışabilir ve bilgisayarınıza zarar verebilir. Yine de açılsın mı?|Aç|"_qs.arg(name));
    }
    if (yes) {
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(modeOf(m_opened.first().toLocalFile()), 0600); // never made runnable
    } else {
        // İptal: nothing fetched, nothing opened, no folder made; a file
        // opened after it is the only one.
        QVERIFY(m_state->openedCopies()->runFolderPath().isEmpty());
        // Opening a plain file next gives a wrongly continued download time to show: it would make
        // two requests and two openings instead of one.
        QVERIFY(!openCopy(u"sonra.txt"_qs).isEmpty());
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().body.endsWith("path=sonra.txt"));
        QCOMPARE(m_opened.size(), 1);
    }
}

void TestOpenedCopies::savedBackOnlyOnYes_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("storeChanged");
    QTest::addColumn<QByteArray>("onStore");
    // Has to equal the content the test first writes to the store, since two rows expect that
    // content to be left as it was.
    const QByteArray old = "ilk sürüm";
    QTest::addRow("in place, Yükle") << u"inPlace"_qs << QByteArray("yeni sürüm!") << true << false << QByteArray("yeni sürüm!");
    QTest::addRow("new file renamed over, Yükle") << u"renameOver"_qs << QByteArray("kaydedildi") << true << false
                                                 << QByteArray("kaydedildi");
    QTest::addRow("in place, Yükleme") << u"inPlace"_qs << QByteArray("yeni sürüm!") << false << false << old;
    QTest::addRow("store changed meanwhile") << u"renameOver"_qs << QByteArray("benim") << false << true
                                            << QByteArray("başkasının uzun sürümü");
    QTest::addRow("saved without a change") << u"renameOver"_qs << old << false << false << old;
}

void TestOpenedCopies::savedBackOnlyOnYes()
{
    QFETCH(QString, editor);
    QFETCH(QByteArray, saved);
    QFETCH(bool, yes);
    QFETCH(bool, storeChanged);
    QFETCH(QByteArray, onStore);
    m_store = std::make_unique<StoreFixture>();
    m_store->writeFile(u"Belgeler/rapor.txt"_qs, "ilk sürüm");
    makeState(m_store->endpoint());
    const QString copy = openCopy(u"Belgeler/rapor.txt"_qs);
    QVERIFY(!copy.isEmpty());
    // Changed between the download and the save, so the store differs from what the copy was made
    // from.
    if (storeChanged)
        m_store->writeFile(u"Belgeler/rapor.txt"_qs, "başkasının uzun sürümü");

    // Created before the copy is touched, so a quick check cannot slip past unnoticed.
    QSignalSpy checked(m_state->openedCopies(), &OpenedCopies::checked);
    if (editor == u"inPlace") {
        writeLocal(copy, saved);
    } else {
        // Many editors write a new file and rename it over the old one.
        const QString temporary = copy + u".kaydet~"_qs;
        writeLocal(temporary, saved);
        // The plain rename replaces an existing target in one step, while QFile::rename refuses
        // to. The path then names a different file on disk, so watching only the old file would
        // miss the save.
        QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(copy).constData()) == 0);
    }

    // Decided by content: writing the same bytes again counts as no change, even though the file
    // was replaced.
    const bool changed = saved != "ilk sürüm";
    if (!changed) {
        // No question will come to wait for, so the finished check is the sign that the save was
        // noticed and judged.
        QVERIFY(checked.wait(5000));
        QVERIFY(m_prompts.isEmpty()); // nothing asked, nothing uploaded
        QVERIFY(!m_state->openedCopies()->hasChanges());
    } else {
        QSignalSpy messages(m_state.get(), &FileManagerScreenState::statusMessage);
        const QString question = answerNext(yes);
        QString expected = u"'rapor.txt' değişti. Depoya yüklensin mi?"_qs;
        if (storeChanged)
            expected += u" Depodaki dosya da açıldıktan sonra değişti."_qs;
        QCOMPARE(question, expected + u"|Yükle|Yükleme"_qs);
        // Once the check has reported, the success message and the cleared change are expected at
        // once, without further waiting.
        QTRY_VERIFY(checked.size() > 0);
        if (yes) {
            QVERIFY(messages.contains(QVariantList {u"Dosya başarıyla yüklendi."_qs}));
            QVERIFY(!m_state->openedCopies()->hasChanges());
        } else {
            QVERIFY(m_state->openedCopies()->hasChanges()); // the quit dialog says so
        }
        QCOMPARE(m_prompts.size(), 0); // asked once
    }
    // The store's content decides in the end: the new text after a yes, otherwise whatever the
    // store held before the question.
    QCOMPARE(m_store->readFile(u"Belgeler/rapor.txt"_qs), onStore);
    QVERIFY(m_store->tempFiles().isEmpty());
}

void TestOpenedCopies::quitDialogOffersTheUpload()
{
    m_store = std::make_unique<StoreFixture>();
    m_store->writeFile(u"taslak.md"_qs, "# Başlık");
    // The harness brings its own state, so the endpoint must be set before it is built. m_state
    // stays null here, and questions reach the real dialog instead of m_prompts.
    EndpointTesting::overrideEndpointUrl(m_store->endpoint());
    ViewHarness view;
    view.state()->openedCopies()->setOpener(std::make_unique<RecordingOpener>(&m_opened));
    view.state()->openStoredFile(u"taslak.md"_qs);
    QTRY_COMPARE(m_opened.size(), 1);
    writeLocal(m_opened.first().toLocalFile(), "# Başlık\nyeni satır");

    // "Yükleme" first: the change is still only in the copy.
    QQuickItem *screen = view.find(u"fileManagerScreen"_qs);
    QObject *prompt = screen->findChild<QObject *>(u"promptDialog"_qs);
    QTRY_VERIFY(prompt->property("opened").toBool());
    QTRY_VERIFY(view.isShown(u"promptCancel"_qs));
    QCOMPARE(view.text(u"promptCancel"_qs), u"Yükleme"_qs);
    view.click(u"promptCancel"_qs);
    QTRY_VERIFY(view.state()->openedCopies()->hasChanges());
    // Waits until the question has left the screen, so that closing the window meets no other
    // dialog.
    QTRY_VERIFY(!prompt->property("visible").toBool());

    // This close is held back: the window must still be visible once the quit dialog has opened.
    view.window()->close();
    QObject *dialog = view.window()->findChild<QObject *>(u"quitDialog"_qs);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(view.window()->isVisible());
    QCOMPARE(view.text(u"quitMessage"_qs),
        u"Açılan dosyalarda depoya yüklenmemiş değişiklikler var. Çıkmadan önce yüklensin mi?"_qs);
    QCOMPARE(view.text(u"quitAccept"_qs), u"Yüklemeden çık"_qs);
    QCOMPARE(view.text(u"quitUpload"_qs), u"Yükle ve çık"_qs);
    view.click(u"quitUpload"_qs);
    QTRY_VERIFY(!view.window()->isVisible());
    // Read without waiting, so the upload has to be complete before the window disappears.
    QCOMPARE(m_store->readFile(u"taslak.md"_qs), QByteArray("# Başlık\nyeni satır"));
}

void TestOpenedCopies::openedFromTheBarAndTheKey()
{
    m_store = std::make_unique<StoreFixture>();
    QDir(m_store->rootPath()).mkdir(u"Klasör"_qs);
    m_store->writeFile(u"a.txt"_qs, "a");
    EndpointTesting::overrideEndpointUrl(m_store->endpoint());
    ViewHarness view;
    view.state()->openedCopies()->setOpener(std::make_unique<RecordingOpener>(&m_opened));
    // Two rows, the folder at 0 and a.txt at 1; the row numbers used below depend on this order.
    QTRY_COMPARE(view.rowTitles().size(), 2);
    EntryListModel *entries = view.state()->entries();

    // "Aç" only for exactly one file.
    entries->toggle(0);
    QTRY_VERIFY(view.isShown(u"selectionBar"_qs));
    QVERIFY(!view.isShown(u"selectionOpen"_qs));
    // Takes the folder out of the selection again, leaving the file as the only selected entry.
    entries->toggle(0);
    entries->toggle(1);
    QTRY_VERIFY(view.isShown(u"selectionOpen"_qs));
    view.click(u"selectionOpen"_qs);
    QTRY_COMPARE(m_opened.size(), 1);
    QCOMPARE(QFileInfo(m_opened.first().toLocalFile()).fileName(), u"a.txt"_qs);

    // Ctrl+O on the current row, with nothing selected.
    entries->clearSelection();
    view.state()->setCurrentRow(1);
    QTest::keyClick(view.window(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(m_opened.size(), 2);
    QCOMPARE(m_opened.at(1), m_opened.at(0)); // the same copy again
}

QTEST_MAIN(TestOpenedCopies)
#include "tst_opened_copies.moc"
