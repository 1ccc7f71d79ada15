/*
 * Drives the file view's transfers panel from outside, by clicks, keys, drops and window closes,
 * and checks the texts on show, the messages and the requests that reach a scripted server. A test
 * first calls startWith(), whose listing is request 0, then queues dialog outcomes and server
 * answers before the action that consumes them, because the server hands answers out in the order
 * they were queued. Single transfers go through the view's own download and upload paths. Job
 * tests instead add a TransferJob to the panel and let uploadAll() play the flow that feeds it, so
 * job stages and file phases come from there while the uploads are real requests. Waiting checks
 * spin the event loop, and that is what moves transfers, coroutines and the panel's rows forward.
 */
#include "listing_json.h"
#include "local_files.h"
#include "url_catcher.h"
#include "view_test_case.h"

#include "api_service.h"
#include "transfer_control.h"
#include "transfer_job.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin needs this reference, or the linker may drop it and the QML
// import would not be found.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

ScriptedAnswer rawBytes(const QByteArray &body)
{
    return ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, body, {}};
}

// The request stays open on the server until a test passes it to answerHeld() or the client closes
// the connection. That freezes a transfer in its running state long enough to inspect it.
ScriptedAnswer held()
{
    ScriptedAnswer answer;
    answer.mode = ScriptedAnswer::Mode::NeverAnswer;
    return answer;
}

using Phase = TransferListModel::Phase;

// What a folder job's flow does with its planned files, over the test's
// store: a waiting row each in the job's list, then one upload after another.
// A retry passes the failed files' rows: each runs again on its own row.
QCoro::Task<> uploadAll(QPointer<TransferJob> job, QList<PickedFile> files, QList<QPointer<TransferControl>> rows = {})
{
    // All arguments are taken by value because a coroutine keeps its copies in its frame: callers
    // pass temporaries and ignore the returned task, yet the uploads go on after the call has
    // returned.
    QList<QPointer<TransferControl>> controls = rows;
    // Starts past the rows handed in. A first run has none, so each file gets a new row; a retry
    // passes one row for each file, so nothing is added and controls[i] still belongs to files[i].
    for (qsizetype i = controls.size(); i < files.size(); ++i)
        controls << job->files()->add(true, files[i].name, files[i].path);
    // Rows used again still carry the phase of their last try, so they go back to waiting before
    // the job is shown as running.
    for (const QPointer<TransferControl> &control : std::as_const(rows))
        job->files()->setPhase(control, Phase::Waiting);
    job->setStage(TransferJob::Stage::Running);
    for (int i = 0; i < files.size(); ++i) {
        // The job or a row can be deleted while an upload is awaited. The QPointers turn null
        // then, and the flow stops instead of touching freed objects.
        if (!job || !controls[i])
            co_return;
        // A file cancelled before its turn is marked without sending a request, so a test needs no
        // server answer for it.
        if (controls[i]->isCancelled()) {
            job->files()->setPhase(controls[i], Phase::Cancelled);
            continue;
        }
        job->files()->setPhase(controls[i], Phase::Running);
        // The flow suspends here until the upload ends, so one file of the job is in flight at a
        // time and answers match files in list order.
        const bool uploaded = co_await ApiService::uploadFile(QString(), files[i], controls[i]);
        if (!job || !controls[i])
            co_return;
        // Success wins over a cancel that came too late: a true result gives Done whatever
        // isCancelled() says. A false result is Cancelled if the user asked for it and otherwise
        // Failed, the one case that carries a reason. An answer of 500, for example, ends as
        // Failed with "Sunucu hatası".
        const bool cancelled = controls[i]->isCancelled();
        job->files()->setPhase(controls[i], uploaded ? Phase::Done : cancelled ? Phase::Cancelled : Phase::Failed,
            uploaded || cancelled ? QString() : u"Sunucu hatası"_qs);
    }
    // Reached also when files failed or were cancelled; the job's row then switches from progress
    // and cancel to its closing line and buttons.
    job->setStage(TransferJob::Stage::Ended);
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Name) : u"<none>"_qs;
}

} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around each test function and each
// of its data rows, so tests share no session, server queue or local files.
class TestTransfersPanel : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void finishedDownloadShowsItsFolder();
    void cancelDownloadFromThePanel();
    void cancelUploadFromThePanel();
    void severalFilesOneFailing();
    void atMostThreeAtOnce();
    void dropOntoTheWindow_data();
    void dropOntoTheWindow();
    void closingWhenIdleAsksNothing();
    void closingAsksWhileTransfersRun();
    void jobRowOpensToItsFiles();
    void retryFromTheJobRow();
    void jobWithFailuresStaysUntilDismissed();
    void closingCancelsARunningJob();

private:
    void startWith(const QByteArray &rootListing);
    void download(const QString &name, const QString &folder);
    QString localFile(const QString &name, const QByteArray &content = "icerik");
    QQuickItem *transferRow(const QString &name) const;
    QString transferDetails(const QString &name) const;
    void clickIn(const QString &rowName, const QString &item);
    TransferJob *startJob(const QString &name);
    QList<PickedFile> localFiles(const QStringList &names);
    QQuickItem *jobPart(const QString &item) const;

    // Holds the files to upload. Deleting the object removes the folder with its contents, so
    // paths from localFile() are valid for one test.
    std::unique_ptr<QTemporaryDir> m_local;
};

void TestTransfersPanel::initTestCase()
{
    // A window closed by a test must not end the test's own event loops.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestTransfersPanel::init()
{
    m_local = std::make_unique<QTemporaryDir>();
    openSession();
}

void TestTransfersPanel::cleanup()
{
    // The session goes first, while the local files it may still be reading exist; only then is
    // their folder removed.
    closeSession();
    m_local.reset();
}

void TestTransfersPanel::startWith(const QByteArray &rootListing)
{
    // The base class loads the listing; the check after it fixes the starting point that the panel
    // appears because of a transfer.
    ViewTestCase::startWith(rootListing);
    QVERIFY(!m_view->isShown(u"transfersPanel"_qs)); // nothing runs, nothing finished
}

void TestTransfersPanel::download(const QString &name, const QString &folder)
{
    // The folder choice has to be queued before downloadFile() asks for it.
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(folder));
    m_view->state()->downloadFile(name, name);
}

QString TestTransfersPanel::localFile(const QString &name, const QByteArray &content)
{
    const QString path = m_local->filePath(name);
    writeFile(path, content);
    return path;
}

QQuickItem *TestTransfersPanel::transferRow(const QString &name) const
{
    // Rows are looked up afresh on each call, since the panel adds and removes them as transfers
    // change. The first row with the name wins, so a test should give its transfers distinct
    // names.
    for (QQuickItem *row : m_view->findAll(u"transferRow"_qs)) {
        if (row->property("name").toString() == name)
            return row;
    }
    return nullptr;
}

QString TestTransfersPanel::transferDetails(const QString &name) const
{
    QQuickItem *row = transferRow(name);
    QQuickItem *details = row ? ViewHarness::findIn(row, u"transferDetails"_qs) : nullptr;
    // The placeholder lets a waiting comparison go on polling while the row has not been laid out
    // yet.
    return details ? details->property("text").toString() : u"<no row>"_qs;
}

void TestTransfersPanel::clickIn(const QString &rowName, const QString &item)
{
    // A check that fails in this helper returns from the helper alone; the calling test goes on to
    // its own next check.
    QTRY_VERIFY(transferRow(rowName));
    QQuickItem *target = ViewHarness::findIn(transferRow(rowName), item);
    QVERIFY2(target, qPrintable(item));
    m_view->click(target);
}

void TestTransfersPanel::finishedDownloadShowsItsFolder()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 5}}));
    UrlCatcher catcher;
    // Opening a file URL now calls the catcher's open() slot, so the test sees the URL and no file
    // manager starts.
    QDesktopServices::setUrlHandler(u"file"_qs, &catcher, "open");
    // A failed check returns early, so the handler is removed by a guard. Declared after the
    // catcher, the guard runs before the catcher is destroyed, and Qt is not left with a dangling
    // receiver.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_qs); });
    QTemporaryDir into;
    m_server->enqueue(rawBytes("12345"));
    download(u"a.txt"_qs, into.path());
    // Two messages are expected: the start and the outcome. Waiting for the second is waiting for
    // the download to end.
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages(),
        (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(into.filePath(u"a.txt"_qs))}));
    QVERIFY(m_view->isShown(u"transfersPanel"_qs));
    QCOMPARE(m_view->text(u"transfersTitle"_qs), u"Aktarımlar (1)"_qs);
    QTRY_COMPARE(transferDetails(u"a.txt"_qs), u"Tamamlandı"_qs);
    QVERIFY(!ViewHarness::findIn(transferRow(u"a.txt"_qs), u"transferCancelButton"_qs));
    clickIn(u"a.txt"_qs, u"showInFolderButton"_qs);
    // The button opens the folder that holds the file, not the file itself.
    QTRY_COMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(into.path())});
}

// The panel's cancel closes the connection at once and leaves no file.
void TestTransfersPanel::cancelDownloadFromThePanel()
{
    startWith(listingJson({}, {}, {{u"b.bin"_qs, 1 << 20}}));
    QTemporaryDir into;
    ScriptedAnswer half = rawBytes(QByteArray(1 << 20, 'b'));
    // The server sends half the body and then falls silent. Of 1 << 20 = 1048576 bytes, 524288
    // arrive, which the row shows as 512 KB of 1.00 MB and 50 percent.
    half.mode = ScriptedAnswer::Mode::HalfThenSilent;
    m_server->enqueue(half);
    download(u"b.bin"_qs, into.path());
    QTRY_VERIFY(transferDetails(u"b.bin"_qs).startsWith(u"512 KB / 1.00 MB  ·  %50"_qs));
    QQuickItem *cancel = ViewHarness::findIn(transferRow(u"b.bin"_qs), u"transferCancelButton"_qs);
    QVERIFY(cancel);
    QCOMPARE(cancel->property("activeFocusOnTab").toBool(), true); // reachable from the keyboard
    m_view->click(cancel);
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages(), (QStringList{u"İndiriliyor..."_qs, u"İndirme iptal edildi."_qs}));
    // The two closed connections are the listing's and the cancelled download's. The server
    // notices the close a little later, hence the waiting check.
    QTRY_COMPARE(m_server->closedConnectionCount(), 2);
    // The half that had arrived must not remain as a partial file.
    QCOMPARE(folderEntries(into.path()), QStringList());
    QTRY_COMPARE(transferDetails(u"b.bin"_qs), u"İptal edildi"_qs);
    QVERIFY(!m_view->state()->transfers()->busy());
}

void TestTransfersPanel::cancelUploadFromThePanel()
{
    startWith(listingJson({}, {}));
    m_dialogs->files.enqueue(DialogOutcome<PickedFile>::chosen({localFile(u"c.txt"_qs), u"c.txt"_qs}));
    m_server->enqueue(held());
    m_view->click(u"uploadButton"_qs);
    QTRY_COMPARE(m_server->heldCount(), 1);
    clickIn(u"c.txt"_qs, u"transferCancelButton"_qs);
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages(), (QStringList{u"Yükleniyor... Lütfen bekleyin."_qs, u"Yükleme iptal edildi."_qs}));
    QTRY_COMPARE(m_server->heldCount(), 0); // the client closed the connection
    expectNothingSentAfter(2); // no reload
}

// Each file its own request; one summary and one reload at the end.
void TestTransfersPanel::severalFilesOneFailing()
{
    startWith(listingJson({}, {}));
    QList<PickedFile> files;
    for (const QString &name : {u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs})
        files.append({localFile(name, name.toUtf8()), name});
    // The three uploads run side by side, so the 500 goes to whichever request arrives second. The
    // test therefore checks counts and a sorted list of names, not which file failed.
    m_dialogs->fileLists.enqueue(DialogOutcome<QList<PickedFile>>::chosen(files));
    m_server->enqueue(ScriptedAnswer::json("{}"));
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_server->enqueue(ScriptedAnswer::json("{}"));
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {}, {{u"a.txt"_qs, 5}, {u"c.txt"_qs, 5}})));
    m_view->click(u"uploadButton"_qs);
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages(),
        (QStringList{u"Yükleniyor... Lütfen bekleyin."_qs, u"2 dosya yüklendi, 1 dosya yüklenemedi."_qs}));
    // Five requests: the listing, three uploads and the reload.
    QTRY_COMPARE(m_server->requests().size(), 5);
    QStringList sent;
    for (int i = 1; i < 4; ++i) {
        const QByteArray body = m_server->requests().at(i).body;
        QVERIFY(body.contains("name=\"action\"\r\n\r\nupload\r\n"));
        // The text filename=" is 10 characters long, so the name starts 10 past its position; 5
        // characters then cover a name such as a.txt.
        sent << QString::fromUtf8(body.mid(body.indexOf("filename=\"") + 10, 5));
    }
    sent.sort();
    QCOMPARE(sent, (QStringList{u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs}));
    QCOMPARE(m_server->requests().at(4).body, QByteArray("action=list&path="));
    expectNothingSentAfter(5); // one reload, not one per file
}

// Five files: three run, two wait in the panel; a waiting one is cancelled.
void TestTransfersPanel::atMostThreeAtOnce()
{
    startWith(listingJson({}, {}));
    QList<PickedFile> files;
    for (const QString &name : {u"1.txt"_qs, u"2.txt"_qs, u"3.txt"_qs, u"4.txt"_qs, u"5.txt"_qs})
        files.append({localFile(name), name});
    m_dialogs->fileLists.enqueue(DialogOutcome<QList<PickedFile>>::chosen(files));
    // Just three answers are queued; the fourth is added later, once it is shown that no further
    // upload has started.
    for (int i = 0; i < 3; ++i)
        m_server->enqueue(held());
    m_view->click(u"uploadButton"_qs);
    QTRY_COMPARE(m_server->heldCount(), 3);
    expectNothingSentAfter(4); // no fourth upload
    QCOMPARE(m_server->heldCount(), 3);
    // Queued before a place becomes free, and in this order: the fifth file's upload takes the
    // held answer, the closing reload takes the listing.
    m_server->enqueue(held());
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {})));
    QCOMPARE(m_server->connectionCount(), 5); // the listing's, three uploads and the refresh
    // The panel lays its rows out over the next frames.
    QTRY_COMPARE(transferDetails(u"4.txt"_qs), u"Sırada bekliyor"_qs);
    QTRY_COMPARE(transferDetails(u"5.txt"_qs), u"Sırada bekliyor"_qs);

    clickIn(u"4.txt"_qs, u"transferCancelButton"_qs);
    QTRY_COMPARE(transferDetails(u"4.txt"_qs), u"İptal edildi"_qs);
    // Ending one upload frees a place. The fourth file is next in line but cancelled, so the fifth
    // must start and bring the held count back to three.
    m_server->answerHeld(0, ScriptedAnswer::json("{}"));
    QTRY_COMPARE(m_server->heldCount(), 3); // the fifth took the free place, not the cancelled fourth
    // An answered request leaves the held list, so index 0 moves on to the next one until none is
    // left. Files 1, 2, 3 and 5 end as uploaded, which gives the four in the summary.
    while (m_server->heldCount() > 0)
        m_server->answerHeld(0, ScriptedAnswer::json("{}"));
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages(),
        (QStringList{u"Yükleniyor... Lütfen bekleyin."_qs, u"4 dosya yüklendi, 1 dosya iptal edildi."_qs}));
    QTRY_COMPARE(m_server->requests().size(), 7); // listing, refresh, four uploads, one reload
    QCOMPARE(m_server->connectionCount(), 7);
}

void TestTransfersPanel::dropOntoTheWindow_data()
{
    QTest::addColumn<QStringList>("dropped"); // a name ending in "/" is a folder
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("uploads");
    QTest::addRow("one file") << QStringList{u"a.txt"_qs}
                              << QStringList{u"Yükleniyor... Lütfen bekleyin."_qs, u"Dosya başarıyla yüklendi."_qs}
                              << 1;
    QTest::addRow("two files") << QStringList{u"a.txt"_qs, u"ş b.txt"_qs}
                               << QStringList{u"Yükleniyor... Lütfen bekleyin."_qs, u"2 dosya yüklendi."_qs} << 2;
    // A folder in a drop makes a planned job: tst_folder_jobs.
}

// Through the window's own drag and drop delivery to the view's drop area.
void TestTransfersPanel::dropOntoTheWindow()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, messages);
    QFETCH(int, uploads);
    startWith(listingJson({}, {}));
    QList<QUrl> urls;
    for (const QString &name : dropped) {
        if (name.endsWith(u'/')) {
            QVERIFY(QDir(m_local->path()).mkdir(name.chopped(1)));
            urls << QUrl::fromLocalFile(m_local->filePath(name.chopped(1)));
        } else {
            urls << QUrl::fromLocalFile(localFile(name));
        }
    }
    // One answer for each upload and then a listing for the reload, all queued before the drop
    // starts the requests.
    for (int i = 0; i < uploads; ++i)
        m_server->enqueue(ScriptedAnswer::json("{}"));
    if (uploads > 0)
        m_server->enqueue(ScriptedAnswer::json(listingJson({}, {})));

    // The drag events hold a plain pointer to this object, so it has to outlive them. sendEvent()
    // delivers at once and does not take ownership, which is why the events can live on the stack.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(m_view->window()->width() / 2, m_view->window()->height() / 2);
    QVERIFY(!m_view->isShown(u"dropTarget"_qs));
    // A drop has to be preceded by an enter and a move at the same point, as in a real drag, so
    // that the window knows which drop area is under the cursor.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->window(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->window(), &move);
    QTRY_VERIFY(m_view->isShown(u"dropTarget"_qs));
    QCOMPARE(m_view->text(u"dropTargetText"_qs), u"Yüklemek için dosyaları buraya bırakın"_qs);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->window(), &drop);
    QTRY_VERIFY(!m_view->isShown(u"dropTarget"_qs));

    QTRY_COMPARE(m_messages->count(), messages.size());
    // The local column variable hides the method of the same name, hence the this->.
    QCOMPARE(this->messages(), messages);
    // The listing, the uploads and one reload: two dropped files make 1 + 2 + 1 = 4 requests.
    QTRY_COMPARE(m_server->requests().size(), 1 + uploads + (uploads > 0 ? 1 : 0));
    expectNothingSentAfter(1 + uploads + (uploads > 0 ? 1 : 0));
}

void TestTransfersPanel::closingWhenIdleAsksNothing()
{
    startWith(listingJson({}, {}));
    m_view->window()->close();
    QTRY_VERIFY(!m_view->window()->isVisible());
    QVERIFY(!m_view->isShown(u"quitMessage"_qs));
}

void TestTransfersPanel::closingAsksWhileTransfersRun()
{
    startWith(listingJson({}, {}, {{u"b.bin"_qs, 1 << 20}}));
    QQuickWindow *window = m_view->window();
    QTemporaryDir into;
    ScriptedAnswer half = rawBytes(QByteArray(1 << 20, 'b'));
    half.mode = ScriptedAnswer::Mode::HalfThenSilent;
    m_server->enqueue(half);
    download(u"b.bin"_qs, into.path());
    QTRY_VERIFY(transferDetails(u"b.bin"_qs).startsWith(u"512 KB / 1.00 MB"_qs));

    // The close is refused while a transfer runs: the question appears and the window stays
    // visible.
    window->close();
    QTRY_VERIFY(m_view->isShown(u"quitMessage"_qs));
    QVERIFY(window->isVisible());
    QCOMPARE(m_view->text(u"quitMessage"_qs), u"Aktarımlar sürüyor. Çıkılsın mı?"_qs);
    QCOMPARE(m_view->text(u"quitAccept"_qs), u"Çık"_qs);
    // Declining must leave the download running, and the next close must ask again.
    m_view->click(u"quitCancel"_qs);
    QTRY_VERIFY(!m_view->isShown(u"quitMessage"_qs));
    QVERIFY(window->isVisible());
    QVERIFY(m_view->state()->transfers()->busy());

    window->close();
    QTRY_VERIFY(m_view->isShown(u"quitMessage"_qs));
    m_view->click(u"quitAccept"_qs);
    QTRY_VERIFY(!window->isVisible());
    // Checked without waiting, because the window may close only after the transfers have stopped.
    QVERIFY(!m_view->state()->transfers()->busy());
    QCOMPARE(folderEntries(into.path()), QStringList());
    QTRY_COMPARE(m_server->closedConnectionCount(), 2);
}

TransferJob *TestTransfersPanel::startJob(const QString &name)
{
    // The job is handed over without a parent and must not be deleted by the test: dismissing its
    // row destroys it.
    auto *job = new TransferJob(true, name);
    m_view->state()->transfers()->addJob(job);
    return job;
}

QList<PickedFile> TestTransfersPanel::localFiles(const QStringList &names)
{
    QList<PickedFile> files;
    // The content is the file's own name, so a.txt holds 5 bytes. The byte totals that tests pass
    // to setTotals() rest on this: 15 for three files, 10 for two, 5 for one.
    for (const QString &name : names)
        files.append({localFile(name, name.toUtf8()), name});
    return files;
}

QQuickItem *TestTransfersPanel::jobPart(const QString &item) const
{
    // Finds the first job row, which is enough while a test starts a single job. A null result
    // also serves as the check that a button is absent.
    QQuickItem *row = m_view->find(u"jobRow"_qs);
    return row ? ViewHarness::findIn(row, item) : nullptr;
}

// One row for the job, preparing then counting its files as real uploads
// end; it opens to its files (button, Enter, Space), a failed one with its
// reason.
void TestTransfersPanel::jobRowOpensToItsFiles()
{
    startWith(listingJson({}, {}));
    TransferJob *job = startJob(u"Fotoğraflar"_qs);
    QTRY_VERIFY(m_view->isShown(u"jobRow"_qs));
    QCOMPARE(m_view->findAll(u"jobRow"_qs).size(), 1);
    QCOMPARE(m_view->text(u"jobHeading"_qs), u"Fotoğraflar — Hazırlanıyor…"_qs);
    // Until totals are set and the flow runs, there is nothing to measure against, so the bar has
    // no fixed length.
    QVERIFY(jobPart(u"jobProgress"_qs)->property("indeterminate").toBool());
    QVERIFY(jobPart(u"jobCancelButton"_qs));
    QVERIFY(!m_view->isShown(u"jobLine"_qs));

    const QList<PickedFile> files = localFiles({u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs});
    job->setTotals(3, 15);
    // The flow uploads one file after another, so the answers map to names: a.txt succeeds, b.txt
    // fails, c.txt is held.
    m_server->enqueue(ScriptedAnswer::json("{}"));
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_server->enqueue(held());
    uploadAll(job, files);
    // The heading below counts a failed file as finished but leaves out its bytes: a.txt and b.txt
    // make 2 of 3 files, and the 5 bytes of a.txt plus the 5 already sent of c.txt make 10 of 15.
    QTRY_COMPARE(m_server->heldCount(), 1);
    // The one held has sent its bytes and waits for its answer.
    QTRY_COMPARE(m_view->text(u"jobHeading"_qs), u"Fotoğraflar — 2 / 3 dosya, 10 / 15 B"_qs);
    QVERIFY(!jobPart(u"jobProgress"_qs)->property("indeterminate").toBool());
    QCOMPARE(m_view->findAll(u"transferRow"_qs).size(), 0); // closed: the files are not on show

    QQuickItem *open = jobPart(u"jobOpenButton"_qs);
    QCOMPARE(accessibleName(open), u"Dosyaları göster: Fotoğraflar"_qs);
    QVERIFY(open->property("activeFocusOnTab").toBool());
    m_view->click(open);
    QTRY_COMPARE(m_view->findAll(u"transferRow"_qs).size(), 3);
    // The same button item is read again, so its name has to change with the state of the row and
    // not stay as it was first shown.
    QCOMPARE(accessibleName(open), u"Dosyaları gizle: Fotoğraflar"_qs);
    QCOMPARE(transferDetails(u"a.txt"_qs), u"Tamamlandı"_qs);
    QCOMPARE(transferDetails(u"b.txt"_qs), u"Başarısız: Sunucu hatası"_qs);
    QVERIFY(ViewHarness::findIn(transferRow(u"c.txt"_qs), u"transferCancelButton"_qs));

    QQuickItem *row = m_view->find(u"jobRow"_qs);
    QVERIFY(row->property("activeFocusOnTab").toBool());
    // Key presses go to the focused item, so the row itself needs the focus; Return then closes
    // the open row and Space opens it again.
    row->forceActiveFocus();
    QTest::keyClick(m_view->window(), Qt::Key_Return);
    QTRY_COMPARE(m_view->findAll(u"transferRow"_qs).size(), 0);
    QTest::keyClick(m_view->window(), Qt::Key_Space);
    QTRY_COMPARE(m_view->findAll(u"transferRow"_qs).size(), 3);

    m_server->answerHeld(0, ScriptedAnswer::json("{}"));
    QTRY_COMPARE(job->stage(), TransferJob::Stage::Ended);
    // All three files have ended, yet the bytes stay at 10 of 15 because those of the failed b.txt
    // are not counted.
    QTRY_COMPARE(m_view->text(u"jobHeading"_qs), u"Fotoğraflar — 3 / 3 dosya, 10 / 15 B"_qs);
    QCOMPARE(m_view->text(u"jobLine"_qs), u"1 dosya yüklenemedi"_qs);
    QVERIFY(!m_view->isShown(u"jobProgress"_qs));
    QCOMPARE(m_view->findAll(u"transferRow"_qs).size(), 3); // the files stay to be read
    QVERIFY(!m_view->state()->transfers()->busy());
}

// "Başarısızları yeniden dene" asks the job's flow to start the failed files
// again, each on its row; the job's row then counts the new tries.
void TestTransfersPanel::retryFromTheJobRow()
{
    startWith(listingJson({}, {}));
    TransferJob *job = startJob(u"Fotoğraflar"_qs);
    const QList<PickedFile> files = localFiles({u"a.txt"_qs, u"b.txt"_qs});
    job->setTotals(2, 10);
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_server->enqueue(ScriptedAnswer::json("{}"));
    uploadAll(job, files);
    // The retry button shows once the job has ended with a failure, so this also waits for both
    // uploads to finish.
    QTRY_VERIFY(jobPart(u"jobRetryButton"_qs));
    QCOMPARE(m_view->text(u"jobLine"_qs), u"1 dosya yüklenemedi"_qs);
    QCOMPARE(accessibleName(jobPart(u"jobRetryButton"_qs)), u"Başarısızları yeniden dene: Fotoğraflar"_qs);

    QSignalSpy retry(job, &TransferJob::retryRequested);
    // The first file is the one that failed: it runs again on its row.
    const QPointer<TransferControl> failedRow = job->files()->findChildren<TransferControl *>().value(0);
    // The signal is just a request; the flow has to start the files again itself. The control
    // found first among the list's children belongs to a.txt, the first row uploadAll() added. The
    // lambda refers to locals of this test, but uploadAll() copies what it needs before it
    // suspends.
    connect(job, &TransferJob::retryRequested, job, [&] { uploadAll(job, {files[0]}, {failedRow}); });
    // Queued before the click, since the click runs the handler and starts the upload straight
    // away; the signal count is checked right after it without waiting.
    m_server->enqueue(held());
    m_view->click(jobPart(u"jobRetryButton"_qs));
    QCOMPARE(retry.count(), 1);
    QTRY_COMPARE(m_server->heldCount(), 1);
    QTRY_VERIFY(jobPart(u"jobCancelButton"_qs));
    QVERIFY(!jobPart(u"jobRetryButton"_qs));
    QVERIFY(m_view->state()->transfers()->busy());
    // The retried file no longer counts as finished, so 1 of 2 files remains. The bytes read 10 of
    // 10: 5 from b.txt and 5 that a.txt has sent while it waits for its answer.
    QTRY_COMPARE(m_view->text(u"jobHeading"_qs), u"Fotoğraflar — 1 / 2 dosya, 10 / 10 B"_qs);
    m_server->answerHeld(0, ScriptedAnswer::json("{}"));
    QTRY_COMPARE(m_view->text(u"jobLine"_qs), u"Tamamlandı"_qs);
    QCOMPARE(m_view->text(u"jobHeading"_qs), u"Fotoğraflar — 2 / 2 dosya, 10 / 10 B"_qs);
    QCOMPARE(retry.count(), 1);
    QCOMPARE(m_server->requests().size(), 4); // the listing, two uploads, the one retried
}

// An ended job with failures keeps its row past the usual linger; its close
// button takes it away.
void TestTransfersPanel::jobWithFailuresStaysUntilDismissed()
{
    startWith(listingJson({}, {}));
    // With no linger, a row that is free to go would vanish at once, so a row that stays shows
    // that the failure keeps it.
    m_view->state()->transfers()->setLingerMs(0);
    TransferJob *job = startJob(u"Fotoğraflar"_qs);
    // Turns null when the job is deleted, which allows the check at the end that dismissing
    // destroys the job and does not merely hide its row.
    QPointer<TransferJob> alive(job);
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    job->setTotals(1, 5);
    uploadAll(job, localFiles({u"a.txt"_qs}));
    QTRY_VERIFY(jobPart(u"jobDismissButton"_qs));
    QVERIFY(!jobPart(u"jobCancelButton"_qs));
    QCOMPARE(accessibleName(jobPart(u"jobDismissButton"_qs)), u"Listeden kaldır: Fotoğraflar"_qs);
    expectNothingSentAfter(2); // time for any linger to have run out
    QVERIFY(m_view->isShown(u"jobRow"_qs));
    m_view->click(jobPart(u"jobDismissButton"_qs));
    // The job was the panel's sole entry, so the panel goes away with it.
    QTRY_VERIFY(!m_view->isShown(u"transfersPanel"_qs));
    QTRY_VERIFY(!alive);
}

// The quit dialog's "Çık" cancels a job as it does single transfers: its
// running upload stops and the window closes once the flow has ended it.
void TestTransfersPanel::closingCancelsARunningJob()
{
    startWith(listingJson({}, {}));
    QQuickWindow *window = m_view->window();
    TransferJob *job = startJob(u"Fotoğraflar"_qs);
    QSignalSpy cancelled(job, &TransferJob::cancelRequested);
    // One answer is enough: a.txt is held and b.txt waits behind it, and b.txt must be cancelled
    // without reaching the server.
    m_server->enqueue(held());
    job->setTotals(2, 10);
    uploadAll(job, localFiles({u"a.txt"_qs, u"b.txt"_qs}));
    QTRY_COMPARE(m_server->heldCount(), 1);
    window->close();
    QTRY_VERIFY(m_view->isShown(u"quitMessage"_qs));
    // Accepting cancels both files' controls. The stopped upload resumes uploadAll(), which marks
    // a.txt cancelled, skips b.txt at its isCancelled() check and ends the job; the window waits
    // for that before it closes.
    m_view->click(u"quitAccept"_qs);
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(job->stage(), TransferJob::Stage::Ended);
    QCOMPARE(job->files()->cancelledCount(), 2); // the running one and the one waiting
    QTRY_COMPARE(m_server->heldCount(), 0);
}

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestTransfersPanel)
#include "tst_transfers_panel.moc"
