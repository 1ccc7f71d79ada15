// Folder jobs against the companion store: a local tree uploaded, a store
// tree downloaded, each planned, asked about once, run and reported once.

#include "endpoint.h"
#include "fake_file_dialogs.h"
#include "file_manager_screen_state.h"
#include "local_files.h"
#include "store_entry.h"
#include "store_fixture.h"
#include "transfer_job.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each value maps to one call on the prompt: Yes is finish(true), No is finish(false), and the
// other two call finishAlternative() and finishKeepBoth(). No is also what a question gets when no
// answer was queued.
enum class Answer { Yes, Alternative, KeepBoth, No };

// Gives repeatable content: the same size and seed give the same bytes, so a test can build the
// expected content again instead of keeping it. The generator fills whole 32-bit words, so size
// must be a multiple of 4; 300 * 1024 bytes are 76800 words. With any other size the last one to
// three bytes would stay uninitialized.
QByteArray bytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

} // namespace

// Drives FileManagerScreenState end to end, with real files on both sides. A case lays out local
// and store files, queues the folder the fake dialog will hand out and the answer to the coming
// question, starts the job and waits for its summary. It then compares the question's text, the
// files on both sides and, where it matters, the job's rows. The queues must be filled before the
// job starts, because the prompt handler set up in init() reads them as soon as a question
// appears.
class TestFolderJobs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void uploadCopiesTheTreeExactly();
    void existingStoreFolderIsUsed();
    void conflictAskedOnce_data();
    void conflictAskedOnce();
    void unusableNamesListedNotUploaded();
    void droppedFolderAndFileMakeOneJob();
    void retryStartsWhatFailed_data();
    void retryStartsWhatFailed();
    void cancelKeepsWhatFinished();
    void downloadTreeAndConflict_data();
    void downloadTreeAndConflict();
    void linkInTheLocalTreeIsNotFollowed();
    void swappedAfterPlanningIsNotSent_data();
    void swappedAfterPlanningIsNotSent();
    void oneFileIsTheSingleDownload();

private:
    /// The next prompt is answered `answer` (after it has been shown).
    void answerNext(Answer answer) { m_answers.enqueue(answer); }
    /// Waits for the job's one summary message.
    QString waitForMessage();
    QString local(const QString &relative) const { return m_local.filePath(relative); }
    void localFile(const QString &relative, const QByteArray &content);
    // Looks the job up anew on each call, and gives null when the state has no TransferJob child,
    // which is how the tests see that a job was never made or is gone.
    TransferJob *job() const { return m_state->findChild<TransferJob *>(); }
    int createFolderRequests() const;

    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<FileManagerScreenState> m_state;
    std::unique_ptr<QSignalSpy> m_messages;
    // Not owned: init() moves the object into FileDialogService and keeps only this pointer, to
    // queue outcomes on.
    FakeFileDialogs *m_dialogs = nullptr;
    QTemporaryDir m_local;
    // Taken from the front, one for each question.
    QQueue<Answer> m_answers;
    QStringList m_prompts; // every question asked, in order
    QStringList m_buttons; // its buttons: "accept|alternative", then "|keep both" when offered
    std::function<void()> m_beforeAnswer; // runs when a question is shown: planning is over
};

// Runs before each case and each data row. The store, the endpoint override and the fake dialogs
// are put in place before the screen state is built, and the recorded prompts, buttons, answers
// and hook are reset so that nothing carries over from the row before.
void TestFolderJobs::init()
{
    m_store = std::make_unique<StoreFixture>();
    EndpointTesting::overrideEndpointUrl(m_store->endpoint());
    auto dialogs = std::make_unique<FakeFileDialogs>();
    m_dialogs = dialogs.get();
    FileDialogService::setInstance(std::move(dialogs));
    QVERIFY(m_local.isValid());
    for (const QString &entry : folderEntries(m_local.path()))
        QVERIFY(QDir(m_local.filePath(entry)).removeRecursively() || QFile::remove(m_local.filePath(entry)));
    m_state = std::make_unique<FileManagerScreenState>();
    // The spy is made together with the state, so message counts in a test start at zero and
    // include whatever the state says from then on.
    m_messages = std::make_unique<QSignalSpy>(m_state.get(), &FileManagerScreenState::statusMessage);
    m_prompts.clear();
    m_buttons.clear();
    m_answers.clear();
    m_beforeAnswer = nullptr;
    // Plays the user: it records the question, runs the hook if one is set, then picks the answer.
    // The connection ends with the state, so each init() makes a new one.
    connect(m_state.get(), &FileManagerScreenState::promptRequested, this, [this](PromptRequest *request) {
        m_prompts << request->message;
        // An upload without conflicts gives "Yükle|", as its alternative label is empty; one with
        // conflicts gives "Değiştir|Atla|İkisini de sakla".
        m_buttons << request->acceptLabel + u'|' + request->alternativeLabel
                + (request->keepBothLabel.isEmpty() ? QString() : u'|' + request->keepBothLabel);
        // The hook is emptied before it is called, so it runs for one question only, and a test
        // can check afterwards that it did run by finding it null.
        if (m_beforeAnswer)
            std::exchange(m_beforeAnswer, nullptr)();
        // An unexpected question is declined rather than left open, so the test fails on its
        // comparisons. The request is also the timer's context object: if it is destroyed first,
        // the answer is dropped instead of reaching a dead object.
        const Answer answer = m_answers.isEmpty() ? Answer::No : m_answers.dequeue();
        // Answered later, as a dialog does.
        QTimer::singleShot(0, request, [request, answer] {
            if (answer == Answer::Alternative)
                request->finishAlternative();
            else if (answer == Answer::KeepBoth)
                request->finishKeepBoth();
            else
                request->finish(answer == Answer::Yes);
        });
    });
}

// Takes things down in the reverse of init(): the spy before the state it watches, and the state
// before the dialogs, the endpoint override and the store it was working with.
void TestFolderJobs::cleanup()
{
    m_messages.reset();
    m_state.reset();
    FileDialogService::setInstance(nullptr);
    EndpointTesting::overrideEndpointUrl({});
    m_store.reset();
}

// Counts only messages that arrive after the call, so it must be called before the event loop has
// had a chance to deliver the one wanted. Answers are given from a timer, which is why calling it
// straight after uploadFolder() is early enough. On a timeout the text returned matches no
// expected summary, so the caller's comparison fails.
QString TestFolderJobs::waitForMessage()
{
    const qsizetype before = m_messages->count();
    if (!QTest::qWaitFor([&] { return m_messages->count() > before; }, 60000))
        return u"<no message>"_qs;
    return m_messages->constLast().constFirst().toString();
}

// Creates the missing parent folders too. A failed QVERIFY leaves only this helper: the test is
// marked as failed, but its caller carries on.
void TestFolderJobs::localFile(const QString &relative, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(local(relative)).path()));
    writeFile(local(relative), content);
}

// Counts over the whole log of this case's store. The spaces around the word keep it from matching
// inside a longer one.
int TestFolderJobs::createFolderRequests() const
{
    int count = 0;
    for (const QString &line : m_store->logLines())
        count += line.contains(u" create_folder "_qs) ? 1 : 0;
    return count;
}

// The tree has five folders, counting the chosen one and the two empty ones, and three files, one
// of them empty. The sizes are 5 + 307200 + 0 = 307205 bytes, shown as 300 KB. Empty folders have
// no file to bring them along, so the count of five create requests shows that they were made in
// their own right.
void TestFolderJobs::uploadCopiesTheTreeExactly()
{
    localFile(u"Fotoğraflar/a.txt"_qs, "alpha");
    localFile(u"Fotoğraflar/yaz/b.bin"_qs, bytes(300 * 1024, 1));
    localFile(u"Fotoğraflar/yaz/derin/c.txt"_qs, QByteArray());
    QVERIFY(QDir().mkpath(local(u"Fotoğraflar/boş"_qs)));
    QVERIFY(QDir().mkpath(local(u"Fotoğraflar/yaz/derin/daha boş"_qs)));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"Fotoğraflar"_qs)));
    answerNext(Answer::Yes);
    m_state->uploadFolder();
    QCOMPARE(waitForMessage(), u"3 dosya yüklendi."_qs);
    QCOMPARE(m_prompts, QStringList{u"Fotoğraflar: 5 klasör, 3 dosya, 300 KB yüklenecek."_qs});
    QCOMPARE(m_buttons, QStringList{u"Yükle|"_qs});
    QCOMPARE(snapshot(m_store->rootPath() + u"/Fotoğraflar"_qs), snapshot(local(u"Fotoğraflar"_qs)));
    QCOMPARE(createFolderRequests(), 5);
    QCOMPARE(job()->stage(), TransferJob::Stage::Ended);
    QCOMPARE(job()->filesTotal(), 3);
    QCOMPARE(job()->files()->count(), 3);
    QCOMPARE(m_messages->count(), 1); // one summary, nothing per file
}

// An upload into a folder of the same name merges with it. The two sides share folder names but no
// file name, so nothing is in conflict and kalan.txt, which the job knows nothing of, must
// survive.
void TestFolderJobs::existingStoreFolderIsUsed()
{
    m_store->writeFile(u"Belgeler/eski/kalan.txt"_qs, "kept");
    localFile(u"Belgeler/eski/yeni.txt"_qs, "new");
    localFile(u"Belgeler/taze/x.txt"_qs, "x");
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"Belgeler"_qs)));
    answerNext(Answer::Yes);
    m_state->uploadFolder();
    QCOMPARE(waitForMessage(), u"2 dosya yüklendi."_qs);
    // Only "taze" was missing: the folders the store had are used as they are.
    QCOMPARE(createFolderRequests(), 1);
    QCOMPARE(m_store->readFile(u"Belgeler/eski/kalan.txt"_qs), QByteArray("kept"));
    QCOMPARE(m_store->readFile(u"Belgeler/eski/yeni.txt"_qs), QByteArray("new"));
    QCOMPARE(m_store->readFile(u"Belgeler/taze/x.txt"_qs), QByteArray("x"));
}

// Of the four local files, a.txt and alt/b.txt are already on the store. Skipping therefore gives
// 2 uploaded and 2 skipped, while replacing and keeping both upload all 4. An empty summary marks
// the row where the job is declined and no message may come.
void TestFolderJobs::conflictAskedOnce_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("a"); // what each name holds afterwards
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("cFound");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("keptBoth"); // the new files under their next free names
    QTest::addRow("Değiştir") << Answer::Yes << QByteArray("new a") << QByteArray("new b") << true
                              << u"4 dosya yüklendi."_qs << false;
    QTest::addRow("Atla") << Answer::Alternative << QByteArray("old a") << QByteArray("old b") << true
                          << u"2 dosya yüklendi, 2 dosya zaten vardı, atlandı."_qs << false;
    QTest::addRow("İkisini de sakla") << Answer::KeepBoth << QByteArray("old a") << QByteArray("old b") << true
                                      << u"4 dosya yüklendi."_qs << true;
    QTest::addRow("İptal") << Answer::No << QByteArray("old a") << QByteArray("old b") << false << QString()
                           << false;
}

// One question settles all conflicts of the job. The sizes add up to 8 + 5 + 5 + 1 = 19 bytes.
// When both are kept, a free name must be free on the store and also among the names this job
// writes: "a (2).txt" is taken by a local file of the same job and "b (2).txt" by one on the
// store, so both new files end up as (3).
void TestFolderJobs::conflictAskedOnce()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, cFound);
    QFETCH(QString, summary);
    QFETCH(bool, keptBoth);
    m_store->writeFile(u"İş/a.txt"_qs, "old a");
    m_store->writeFile(u"İş/alt/b.txt"_qs, "old b");
    m_store->writeFile(u"İş/alt/b (2).txt"_qs, "older b"); // taken: the next one is (3)
    localFile(u"İş/a (2).txt"_qs, "local a2"); // this job writes that name itself
    localFile(u"İş/a.txt"_qs, "new a");
    localFile(u"İş/alt/b.txt"_qs, "new b");
    localFile(u"İş/alt/c.txt"_qs, "c");
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"İş"_qs)));
    answerNext(answer);
    m_state->uploadFolder();
    // A declined job sends no summary, so there is nothing to wait for but the job's end. The
    // question is awaited first, as a missing job proves nothing before that, and the messages are
    // counted last, when a late one would have been seen.
    if (summary.isEmpty()) {
        QTRY_COMPARE(m_prompts.size(), 1);
        QTRY_VERIFY(!job()); // the job goes with its plan
        QCOMPARE(m_messages->count(), 0);
    } else {
        QCOMPARE(waitForMessage(), summary);
    }
    QCOMPARE(m_prompts, QStringList{u"İş: 2 klasör, 4 dosya, 19 B yüklenecek.\n\n2 dosya zaten var."_qs});
    QCOMPARE(m_buttons, QStringList{u"Değiştir|Atla|İkisini de sakla"_qs});
    QCOMPARE(m_store->readFile(u"İş/a.txt"_qs), a);
    QCOMPARE(m_store->readFile(u"İş/alt/b.txt"_qs), b);
    QCOMPARE(m_store->readFile(u"İş/alt/b (2).txt"_qs), QByteArray("older b"));
    QCOMPARE(m_store->exists(u"İş/alt/c.txt"_qs), cFound);
    QCOMPARE(m_store->exists(u"İş/a (3).txt"_qs), keptBoth);
    QCOMPARE(m_store->exists(u"İş/alt/b (3).txt"_qs), keptBoth);
    if (keptBoth) {
        QCOMPARE(m_store->readFile(u"İş/a (3).txt"_qs), QByteArray("new a"));
        QCOMPARE(m_store->readFile(u"İş/alt/b (3).txt"_qs), QByteArray("new b"));
    }
    if (cFound)
        QCOMPARE(m_store->readFile(u"İş/a (2).txt"_qs), QByteArray("local a2"));
    // Both İş and İş/alt are on the store already, whatever the answer.
    QCOMPARE(createFolderRequests(), 0);
}

// Three entries are left out for two reasons: a name that can't be used and a link. CON is listed
// once, and the file below it is neither listed nor counted, so the totals are one folder and one
// file of 4 bytes.
void TestFolderJobs::unusableNamesListedNotUploaded()
{
    localFile(u"Karışık/iyi.txt"_qs, "good");
    localFile(u"Karışık/soru?.txt"_qs, "bad");
    localFile(u"Karışık/CON/içinde.txt"_qs, "below a bad folder");
    localFile(u"dışarıda.txt"_qs, "outside");
    QVERIFY(QFile::link(local(u"dışarıda.txt"_qs), local(u"Karışık/bağ.txt"_qs)));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"Karışık"_qs)));
    answerNext(Answer::Yes);
    m_state->uploadFolder();
    QCOMPARE(waitForMessage(), u"1 dosya yüklendi."_qs);
    QCOMPARE(m_prompts.size(), 1);
    const QString text = m_prompts.first();
    // The heading ends with a line break, so the checks below can ask for a break before each
    // entry and still match the first one, in whatever order they are listed.
    QVERIFY2(text.startsWith(u"Karışık: 1 klasör, 1 dosya, 4 B yüklenecek.\n\n3 öğe aktarılmayacak:\n"_qs), qPrintable(text));
    QVERIFY(text.contains(u"\nKarışık/soru?.txt (ad kullanılamaz)"_qs));
    QVERIFY(text.contains(u"\nKarışık/CON (ad kullanılamaz)"_qs));
    QVERIFY(text.contains(u"\nKarışık/bağ.txt (bağlantı)"_qs));
    QCOMPARE(m_store->readFile(u"Karışık/iyi.txt"_qs), QByteArray("good"));
    // The good file is the only entry: no link, no renamed file and no empty CON folder was made.
    QCOMPARE(entryCount(m_store->rootPath() + u"/Karışık"_qs), 1);
}

// A drop brings its own paths, so no dialog outcome is queued. With more than one item the
// question opens with their number instead of a folder's name, and the sizes are summed over all
// of them: 6 + 5 = 11 bytes.
void TestFolderJobs::droppedFolderAndFileMakeOneJob()
{
    localFile(u"Klasör/iç.txt"_qs, "inside");
    localFile(u"tek.txt"_qs, "alone");
    answerNext(Answer::Yes);
    m_state->uploadDropped({QUrl::fromLocalFile(local(u"Klasör"_qs)), QUrl::fromLocalFile(local(u"tek.txt"_qs))});
    QCOMPARE(waitForMessage(), u"2 dosya yüklendi."_qs);
    QCOMPARE(m_prompts, QStringList{u"2 öğe: 1 klasör, 2 dosya, 11 B yüklenecek."_qs});
    QCOMPARE(m_store->readFile(u"Klasör/iç.txt"_qs), QByteArray("inside"));
    QCOMPARE(m_store->readFile(u"tek.txt"_qs), QByteArray("alone"));
    QCOMPARE(m_state->findChildren<TransferJob *>().size(), 1);
}

// Both blockers stop exactly one of the two files. A folder at a.txt stops that file alone, with
// no reason text expected; a file at alt keeps the folder from being made, so b.txt fails with the
// folder's reason.
void TestFolderJobs::retryStartsWhatFailed_data()
{
    QTest::addColumn<QString>("blocker"); // on the store: a folder where a file goes, or the reverse
    QTest::addColumn<bool>("blockerIsFolder");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("reason");
    QTest::addRow("a folder at a file's name")
        << u"Proje/a.txt"_qs << true << u"1 dosya yüklendi, 1 dosya yüklenemedi."_qs << QString();
    QTest::addRow("a file at a folder's name")
        << u"Proje/alt"_qs << false << u"1 dosya yüklendi, 1 dosya yüklenemedi."_qs << u"Klasör oluşturulamadı."_qs;
}

void TestFolderJobs::retryStartsWhatFailed()
{
    QFETCH(QString, blocker);
    QFETCH(bool, blockerIsFolder);
    QFETCH(QString, failed);
    QFETCH(QString, reason);
    localFile(u"Proje/a.txt"_qs, "a");
    localFile(u"Proje/alt/b.txt"_qs, "b");
    QVERIFY(QDir().mkpath(m_store->rootPath() + u"/Proje"_qs));
    if (blockerIsFolder)
        QVERIFY(QDir().mkpath(m_store->rootPath() + u'/' + blocker));
    else
        m_store->writeFile(blocker, "in the way");
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"Proje"_qs)));
    answerNext(Answer::Yes);
    m_state->uploadFolder();
    QCOMPARE(waitForMessage(), failed);
    // Kept across the retry on purpose: the job and its model must live on after the summary for
    // retryFailed() to have anything to work on.
    TransferListModel *rows = job()->files();
    QStringList reasons;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->data(rows->index(row), TransferListModel::PhaseRole).toInt() == int(TransferListModel::Phase::Failed))
            reasons << rows->data(rows->index(row), TransferListModel::ReasonRole).toString();
    }
    QCOMPARE(reasons, QStringList{reason});
    QCOMPARE(m_messages->count(), 1); // nothing is retried by itself

    // The way is cleared by hand before the retry; the same call would fail again otherwise. The
    // second summary covers the whole job, 2 files, not just the 1 that ran again.
    const QString in = m_store->rootPath() + u'/' + blocker;
    QVERIFY(blockerIsFolder ? QDir(in).removeRecursively() : QFile::remove(in));
    job()->retryFailed();
    QCOMPARE(waitForMessage(), u"2 dosya yüklendi."_qs);
    QCOMPARE(m_store->readFile(u"Proje/a.txt"_qs), QByteArray("a"));
    QCOMPARE(m_store->readFile(u"Proje/alt/b.txt"_qs), QByteArray("b"));
    QCOMPARE(rows->rowCount(), 2); // the failed row ran again, no second row
}

// Twelve files of 4 MiB make the job long enough to be caught between its first finished file and
// its last. Each file's seed is its index, so the contents differ and can be built again for the
// comparison.
void TestFolderJobs::cancelKeepsWhatFinished()
{
    const int count = 12;
    for (int i = 0; i < count; ++i)
        localFile(u"Büyük/%1.bin"_qs.arg(i, 2, 10, QLatin1Char('0')), bytes(4 * 1024 * 1024, quint32(i)));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"Büyük"_qs)));
    answerNext(Answer::Yes);
    m_state->uploadFolder();
    // The job starts only after the answer arrives from its timer, so both its existence and its
    // stage are polled.
    QTRY_VERIFY(job() && job()->stage() == TransferJob::Stage::Running);
    TransferListModel *rows = job()->files();
    const auto doneRows = [rows] {
        int done = 0;
        for (int row = 0; row < rows->rowCount(); ++row)
            done += rows->data(rows->index(row), TransferListModel::PhaseRole).toInt()
                == int(TransferListModel::Phase::Done);
        return done;
    };
    QTRY_VERIFY_WITH_TIMEOUT(doneRows() >= 1, 60000);
    job()->cancel();
    const QString summary = waitForMessage();
    QVERIFY2(summary.contains(u"dosya iptal edildi."_qs), qPrintable(summary));
    // What finished stays whole; nothing half written is left.
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const QString name = u"Büyük/%1.bin"_qs.arg(i, 2, 10, QLatin1Char('0'));
        if (m_store->exists(name)) {
            ++found;
            QCOMPARE(m_store->readFile(name), bytes(4 * 1024 * 1024, quint32(i)));
        }
    }
    // An upload cancelled after its last byte went may still be stored whole.
    const int done = doneRows();
    // The store may hold more files than there are finished rows, but never fewer, and at least
    // one file must be missing or the cancel stopped nothing.
    QVERIFY(done >= 1 && done <= found && found < count);
    // Polled because the store may still be clearing a broken-off upload when the summary arrives.
    QTRY_COMPARE(m_store->tempFiles(), QStringList());
    // Every row ends as finished or cancelled: with 3 finished, the text must say 3 uploaded and 9
    // cancelled.
    QCOMPARE(summary, u"%1 dosya yüklendi, %2 dosya iptal edildi."_qs.arg(done).arg(count - done));
}

void TestFolderJobs::downloadTreeAndConflict_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("keptAs"); // where the store's x.txt went beside mine
    QTest::addRow("Değiştir") << Answer::Yes << QByteArray("store x") << u"3 dosya indirildi."_qs << QString();
    QTest::addRow("Atla") << Answer::Alternative << QByteArray("mine")
                          << u"2 dosya indirildi, 1 dosya zaten vardı, atlandı."_qs << QString();
    QTest::addRow("İkisini de sakla") << Answer::KeepBoth << QByteArray("mine") << u"3 dosya indirildi."_qs
                                      << u"x (3).txt"_qs;
}

// The download counterpart of the conflict test. Four folders (Arşiv, alt, iç and the empty boş)
// and three files of 7 + 204800 + 1 bytes give the 200 KB in the question. Only x.txt is on both
// sides; "x (2).txt" exists just locally, so it is no conflict, but it pushes the kept copy on to
// "x (3).txt".
void TestFolderJobs::downloadTreeAndConflict()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, x);
    QFETCH(QString, summary);
    QFETCH(QString, keptAs);
    m_store->writeFile(u"Arşiv/x.txt"_qs, "store x");
    m_store->writeFile(u"Arşiv/alt/y.bin"_qs, bytes(200 * 1024, 7));
    m_store->writeFile(u"Arşiv/alt/iç/z.txt"_qs, "z");
    QVERIFY(QDir().mkpath(m_store->rootPath() + u"/Arşiv/boş"_qs));
    m_store->writeFile(u"tek.txt"_qs, "one");
    localFile(u"hedef/Arşiv/x.txt"_qs, "mine");
    localFile(u"hedef/Arşiv/x (2).txt"_qs, "mine too"); // taken on the disk: never replaced
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"hedef"_qs)));
    answerNext(answer);
    m_state->downloadEntries({StoreEntry{u"Arşiv"_qs, u"Arşiv"_qs, true, 0}});
    QCOMPARE(waitForMessage(), summary);
    QCOMPARE(m_prompts, QStringList{u"Arşiv: 4 klasör, 3 dosya, 200 KB indirilecek.\n\n1 dosya zaten var."_qs});
    QCOMPARE(m_buttons, QStringList{u"Değiştir|Atla|İkisini de sakla"_qs});
    QCOMPARE(readFile(local(u"hedef/Arşiv/x.txt"_qs)), x);
    // The expected local tree is the store's own, with x.txt set to what the answer leaves there
    // and the local-only "x (2).txt" added. Comparing whole trees also catches files that should
    // not be there.
    QMap<QString, QByteArray> stored = snapshot(m_store->rootPath() + u"/Arşiv"_qs);
    stored[u"x.txt"_qs] = x;
    stored[u"x (2).txt"_qs] = "mine too";
    if (!keptAs.isEmpty())
        stored[keptAs] = "store x";
    QCOMPARE(snapshot(local(u"hedef/Arşiv"_qs)), stored);
    // tek.txt lies beside Arşiv on the store but was not chosen, so it must not arrive, and
    // nothing else may be left in the target folder.
    QCOMPARE(folderEntries(local(u"hedef"_qs)), QStringList{u"Arşiv"_qs});
}

// The target already has a link where the store has the folder alt. Writing y.txt through it would
// put the file in başka, outside the chosen folder, so that file has to fail while x.txt still
// arrives. The link itself is neither replaced nor removed.
void TestFolderJobs::linkInTheLocalTreeIsNotFollowed()
{
    m_store->writeFile(u"Arşiv/alt/y.txt"_qs, "y");
    m_store->writeFile(u"Arşiv/x.txt"_qs, "x");
    QVERIFY(QDir().mkpath(local(u"hedef/Arşiv"_qs)));
    QVERIFY(QDir().mkpath(local(u"başka"_qs)));
    QVERIFY(QFile::link(local(u"başka"_qs), local(u"hedef/Arşiv/alt"_qs)));
    const QMap<QString, QByteArray> elsewhere = snapshot(local(u"başka"_qs));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"hedef"_qs)));
    answerNext(Answer::Yes);
    m_state->downloadEntries({StoreEntry{u"Arşiv"_qs, u"Arşiv"_qs, true, 0}});
    QCOMPARE(waitForMessage(), u"1 dosya indirildi, 1 dosya indirilemedi."_qs);
    QCOMPARE(snapshot(local(u"başka"_qs)), elsewhere);
    QCOMPARE(readFile(local(u"hedef/Arşiv/x.txt"_qs)), QByteArray("x"));
    QVERIFY(QFileInfo(local(u"hedef/Arşiv/alt"_qs)).isSymLink());
}

// A single file makes no job and asks no question: one message at the start and one with the full
// path at the end. The count is polled up to 2 because the first message may be sent before
// downloadEntries() returns, where waitForMessage() would miss it.
void TestFolderJobs::oneFileIsTheSingleDownload()
{
    m_store->writeFile(u"tek.txt"_qs, "one");
    QVERIFY(QDir().mkpath(local(u"hedef"_qs)));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"hedef"_qs)));
    m_state->downloadEntries({StoreEntry{u"tek.txt"_qs, u"tek.txt"_qs, false, 3}});
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(m_messages->at(0).first().toString(), u"İndiriliyor..."_qs);
    QCOMPARE(m_messages->at(1).first().toString(), u"Dosya indirildi: "_qs + local(u"hedef/tek.txt"_qs));
    QVERIFY(m_prompts.isEmpty());
    QVERIFY(!job());
}

// The first word of the swap selects the steps in the hook: "file" replaces b.txt, "folder" moves
// alt away and puts something else in its place.
void TestFolderJobs::swappedAfterPlanningIsNotSent_data()
{
    QTest::addColumn<QString>("swap");
    QTest::addColumn<bool>("bFails"); // else every file planned is sent as planned
    // A file swapped for another entry fails on its own row; the job goes on.
    QTest::newRow("file for a link to a private file") << u"file-link"_qs << true;
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // job that simply opened it would hang until the message wait ran out.
    QTest::newRow("file for a FIFO") << u"file-fifo"_qs << true;
    QTest::newRow("file for another file") << u"file-other"_qs << true;
    // A sub-folder is held from planning on: the files planned in it are
    // read from the folder planned, wherever its name leads now.
    QTest::newRow("sub-folder for a link to a private folder") << u"folder-link"_qs << false;
    QTest::newRow("sub-folder for another folder") << u"folder-other"_qs << false;
}

// Changes the local tree between planning and sending. Content that must not go out reads
// "SECRET", and the planned files hold their own one-letter names, so what the store ends up with
// tells which entry was read.
void TestFolderJobs::swappedAfterPlanningIsNotSent()
{
    QFETCH(QString, swap);
    QFETCH(bool, bFails);
    localFile(u"Gizli/a.txt"_qs, "a");
    localFile(u"Gizli/b.txt"_qs, "b");
    localFile(u"Gizli/alt/c.txt"_qs, "c");
    localFile(u"özel/b.txt"_qs, "SECRET");
    localFile(u"özel/c.txt"_qs, "SECRET");
    // Captures this function's variables by reference, which holds because the question is shown,
    // and the hook used up, before the function returns.
    m_beforeAnswer = [&] {
        const QString b = local(u"Gizli/b.txt"_qs);
        const QString alt = local(u"Gizli/alt"_qs);
        // While both files exist they can't have the same inode number; a file made after b was
        // removed could be given b's old one and pass for it.
        if (swap == u"file-other"_qs) // made while b is there: surely another entry
            localFile(u"Gizli/yeni"_qs, "SECRET");
        if (swap.startsWith(u"file"_qs))
            QVERIFY(QFile::remove(b));
        if (swap == u"file-link"_qs)
            QVERIFY(QFile::link(local(u"özel/b.txt"_qs), b));
        else if (swap == u"file-fifo"_qs)
            QCOMPARE(::mkfifo(QFile::encodeName(b).constData(), 0600), 0);
        else if (swap == u"file-other"_qs)
            QVERIFY(QFile::rename(local(u"Gizli/yeni"_qs), b));
        // The planned folder is moved out of Gizli, not deleted, so c.txt still exists under
        // eski-alt and can be read through the folder held since planning.
        if (swap.startsWith(u"folder"_qs))
            QVERIFY(QDir().rename(alt, local(u"eski-alt"_qs)));
        if (swap == u"folder-link"_qs)
            QVERIFY(QFile::link(local(u"özel"_qs), alt));
        else if (swap == u"folder-other"_qs)
            localFile(u"Gizli/alt/c.txt"_qs, "SECRET");
    };
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(local(u"Gizli"_qs)));
    answerNext(Answer::Yes);
    m_state->uploadFolder();
    QCOMPARE(waitForMessage(), bFails ? u"2 dosya yüklendi, 1 dosya yüklenemedi."_qs : u"3 dosya yüklendi."_qs);
    QVERIFY(!m_beforeAnswer); // the swap was made after planning
    QCOMPARE(m_store->readFile(u"Gizli/a.txt"_qs), QByteArray("a"));
    QCOMPARE(m_store->readFile(u"Gizli/alt/c.txt"_qs), QByteArray("c"));
    const QString storedB = m_store->rootPath() + u"/Gizli/b.txt"_qs;
    if (bFails) {
        QVERIFY(!QFileInfo::exists(storedB));
        // Collected by name, not by phase, so the comparison also proves that b.txt has exactly
        // one row.
        TransferListModel *rows = job()->files();
        QStringList failed;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row);
            if (rows->data(index, TransferListModel::NameRole).toString() == u"b.txt"_qs)
                failed << rows->data(index, TransferListModel::ReasonRole).toString();
        }
        QCOMPARE(failed, QStringList{u"Dosya planlandıktan sonra değişti."_qs});
    } else {
        QCOMPARE(m_store->readFile(u"Gizli/b.txt"_qs), QByteArray("b"));
    }
}

// The .moc file included next is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestFolderJobs)
#include "tst_folder_jobs.moc"
