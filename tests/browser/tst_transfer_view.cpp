/*
 * Drives the file manager screen with real clicks against a scripted server and scripted file
 * dialogs, and checks uploads and downloads from three sides: requests received, messages shown
 * and files on disk. A test first loads a listing with startWith, which costs one request, so
 * expected request counts start from 1. Dialog outcomes and server answers are queues, so they
 * must be filled before the click that consumes them, in the order they will be used. The small
 * helpers for the row menu and the question dialog wait for the interface to settle before they
 * press anything.
 */
#include "listing_json.h"
#include "local_files.h"
#include "stdout_capture.h"
#include "view_test_case.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The QML module is linked in as a static plugin; without this import the linker may drop it and
// the engine would not find its types.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// The members are filled by position, so a change to the field order of ScriptedAnswer has to be
// followed here.
ScriptedAnswer rawBytes(const QByteArray &body, int status = 200)
{
    return ScriptedAnswer{status, {{"Content-Type", "application/octet-stream"}}, body, {}};
}

// The request arrives and is counted by heldCount(), but stays open until the test releases it
// with answerHeld(). That gives a test time to change the disk in the middle of a download.
ScriptedAnswer held()
{
    ScriptedAnswer answer;
    answer.mode = ScriptedAnswer::Mode::NeverAnswer;
    return answer;
}

// Takes the name of the local file, not the listed one: for a row named x\y.txt the question names
// y.txt.
QString replaceQuestionText(const QString &name)
{
    return u'\'' + name + u"' bu klasörde zaten var. Değiştirilsin mi?"_qs;
}

} // namespace

// Qt Test runs the private slots as tests and finds a table by its name, the test's name plus
// _data. The server, view, dialogs and message spy come from the base class; just the folder for
// upload sources is kept here.
class TestTransferView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void cancelledDialogsSendNothing();
    void dialogFailureIsReported();
    void uploadIntoTheFolderOnShow_data();
    void uploadIntoTheFolderOnShow();
    void uploadFailure();
    void downloadWritesIntoChosenFolder_data();
    void downloadWritesIntoChosenFolder();
    void refusedNameWritesNothing();
    void downloadFailure();
    void downloadTwiceKeepsLatest();
    void replaceQuestion_data();
    void replaceQuestion();
    void hiddenCharactersShownAndRefused_data();
    void downloadMessageKeepsFileNameInView_data();
    void downloadMessageKeepsFileNameInView();
    void hiddenCharactersShownAndRefused();
    void linkAtTheTarget_data();
    void linkAtTheTarget();
    void nameTakenWhileDownloading_data();
    void nameTakenWhileDownloading();
    void twoDownloadsOfOneName();
    void writtenNameAskedFirst_data();
    void writtenNameAskedFirst();

private:
    void chooseFromMenu(const QString &row, const QString &value);
    QObject *promptDialog() const;
    /// Waits for the question `message`, then answers it.
    void answerPrompt(const QString &message, bool yes);

    // Lives as long as the test object, so its files outlast a single row. The upload tests open
    // theirs with WriteOnly, which truncates what an earlier row left.
    QTemporaryDir m_local;
};

// Runs before each data row, not just once per test function. The tests rely on that when they
// compare message and request counts with fixed numbers.
void TestTransferView::init()
{
    openSession();
}

// Qt Test calls this after a failed or skipped test as well, so a session does not leak into the
// next row.
void TestTransferView::cleanup()
{
    closeSession();
}

// Opens the menu of one row and presses an entry. The row is found by its title as shown on
// screen, so a name with hidden characters must be passed in its escaped form. The helper returns
// void because the check macros leave a function with a plain return.
void TestTransferView::chooseFromMenu(const QString &row, const QString &value)
{
    QTRY_VERIFY(m_view->row(row));
    QObject *menu = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"rowMenu"_qs);
    QTRY_VERIFY(!menu->property("visible").toBool()); // a closing menu takes the next press for itself
    m_view->click(ViewHarness::findIn(m_view->row(row), u"rowMenuButton"_qs));
    // Click only once the menu has finished opening: its items move while it grows.
    QTRY_VERIFY(menu->property("opened").toBool());
    // The entries are named after their value, so download presses the item menu_download.
    m_view->click(u"menu_"_qs + value);
}

// Looked up anew on each call, so no pointer to a dialog is carried from one session to the next.
QObject *TestTransferView::promptDialog() const
{
    return m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"promptDialog"_qs);
}

// Waits for the dialog to be fully open before reading it, then compares the text at once. The end
// is noticed by the text changing, so two questions answered directly after each other must have
// different texts.
void TestTransferView::answerPrompt(const QString &message, bool yes)
{
    QTRY_VERIFY(promptDialog()->property("opened").toBool());
    QCOMPARE(m_view->text(u"promptMessage"_qs), message);
    m_view->click(yes ? u"promptAccept"_qs : u"promptCancel"_qs);
    // Closed, or already showing the next question.
    QTRY_VERIFY(m_view->text(u"promptMessage"_qs) != message);
}

void TestTransferView::cancelledDialogsSendNothing()
{
    // No outcome is queued for either dialog, and the test counts on that being taken as a cancel.
    // The dialog counters prove that both were really asked for, so the silence afterwards is not
    // just a click that missed.
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 1}}));
    m_view->click(u"uploadButton"_qs);
    QTRY_COMPARE(m_dialogs->fileDialogsShown, 1);
    chooseFromMenu(u"a.txt"_qs, u"download"_qs);
    QTRY_COMPARE(m_dialogs->folderDialogsShown, 1);
    // The one request is the listing fetched by startWith.
    expectNothingSentAfter(1);
    QCOMPARE(m_messages->count(), 0);
}

void TestTransferView::dialogFailureIsReported()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 1}}));
    m_dialogs->files.enqueue(DialogOutcome<PickedFile>::failed(u"no dialogs here"_qs));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::failed(u"no dialogs here"_qs));
    // Capturing starts after the session is up, so output from loading the listing does not count
    // towards the two expected lines.
    StdoutCapture console;
    m_view->click(u"uploadButton"_qs);
    chooseFromMenu(u"a.txt"_qs, u"download"_qs);
    // Two messages mean both failures have been handled, so the console can be read now. The user
    // sees a general sentence, while the reason given by the dialog goes to the console.
    QTRY_COMPARE(m_messages->count(), 2);
    const QStringList lines = console.lines();
    QCOMPARE(messages(), (QStringList{u"Dosya seçici açılamadı."_qs, u"Klasör seçici açılamadı."_qs}));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(u"no dialogs here"_qs));
    QCOMPARE(m_server->requests().size(), 1);
}

void TestTransferView::uploadIntoTheFolderOnShow_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("pathOnWire"); // the "path" part's value line
    // The three line ends are, in turn, the end of the last header, the blank line after the
    // headers and the end of an empty value. The root folder is thus sent as a present but empty
    // path part.
    QTest::addRow("root") << QString() << QByteArray("content-transfer-encoding: binary\r\n\r\n\r\n");
    QTest::addRow("sub-folder") << u"Belgeler"_qs << QByteArray("name=\"path\"\r\n\r\nBelgeler\r\n");
}

// The upload goes into the folder on show, the success message follows the
// progress message, and the folder on show is reloaded.
void TestTransferView::uploadIntoTheFolderOnShow()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, pathOnWire);
    startWith(listingJson({}, {u"Belgeler"_qs}));
    // Entering the sub-folder costs a second listing request. Waiting until loading is over makes
    // sure the upload starts with that folder on show.
    if (!folder.isEmpty()) {
        m_server->enqueue(ScriptedAnswer::json(listingJson(folder, {})));
        m_view->state()->enterFolder(folder);
        QTRY_COMPARE(m_server->requests().size(), 2);
        QTRY_VERIFY(!m_view->state()->isLoading());
    }
    // 1 for the root row and 2 for the sub-folder row. The upload is then found at this index and
    // the reload at the next one.
    const int before = int(m_server->requests().size());
    const QString local = m_local.filePath(u"yerel.bin"_qs);
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The explicit length, 6 letters + 2 for the line end + 2 control bytes = 10, keeps the zero
    // byte from ending the data early. The line end and the zero byte would reveal an upload that
    // treats the content as text.
    file.write("icerik\r\n\x00\x01", 10);
    file.close();
    m_dialogs->files.enqueue(DialogOutcome<PickedFile>::chosen({local, u"yerel.bin"_qs}));
    m_server->enqueue(ScriptedAnswer::json("{}", 200));
    // This listing holds just the new file, so the row title checked below can come from nothing
    // but the reload.
    m_server->enqueue(ScriptedAnswer::json(listingJson(folder, {}, {{u"yerel.bin"_qs, 10}})));

    m_view->click(u"uploadButton"_qs);
    QTRY_COMPARE(m_server->requests().size(), before + 2);
    const RecordedRequest &upload = m_server->requests().at(before);
    QVERIFY(upload.header("content-type").startsWith("multipart/form-data; boundary="));
    QVERIFY(upload.body.contains(pathOnWire));
    // Again counted by hand because of the zero byte: 20 for the filename parameter, 4 for the
    // blank line, 10 for the content and 2 for the closing line end make 36.
    QVERIFY(upload.body.contains(QByteArray("filename=\"yerel.bin\"\r\n\r\nicerik\r\n\x00\x01\r\n", 36)));
    QCOMPARE(m_server->requests().at(before + 1).body, "action=list&path=" + folder.toUtf8());
    QTRY_COMPARE(m_view->rowTitles(), QStringList{u"yerel.bin"_qs});
    QCOMPARE(messages(), (QStringList{u"Yükleniyor... Lütfen bekleyin."_qs, u"Dosya başarıyla yüklendi."_qs}));
}

void TestTransferView::uploadFailure()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    const QString local = m_local.filePath(u"x.bin"_qs);
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_dialogs->files.enqueue(DialogOutcome<PickedFile>::chosen({local, u"x.bin"_qs}));
    // The body claims success while the status is 413. The expected failure message shows that the
    // HTTP status decides, not the JSON.
    m_server->enqueue(ScriptedAnswer::json(R"({"status":"success"})", 413));
    m_view->click(u"uploadButton"_qs);
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages(), (QStringList{u"Yükleniyor... Lütfen bekleyin."_qs, u"Dosya yüklenemedi."_qs}));
    expectNothingSentAfter(2); // no reload
    QCOMPARE(m_view->rowTitles(), QStringList{u"Belgeler"_qs});
}

// The saved name is the part after the last slash or backslash, whichever the server used. So
// ..\..\x.txt ends up as x.txt inside the chosen folder and not two levels above it.
void TestTransferView::downloadWritesIntoChosenFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedAs");
    QTest::addRow("plain") << u"rapor.pdf"_qs << u"rapor.pdf"_qs;
    QTest::addRow("slash in name") << u"alt/klasör/şarkı.mp3"_qs << u"şarkı.mp3"_qs;
    QTest::addRow("backslash in name") << u"..\\..\\x.txt"_qs << u"x.txt"_qs;
}

void TestTransferView::downloadWritesIntoChosenFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, savedAs);
    startWith(listingJson({}, {}, {{name, 5}}));
    QTemporaryDir into;
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_server->enqueue(rawBytes("12345"));

    chooseFromMenu(name, u"download"_qs);
    // A name that loses its folder part is confirmed first. The plain row gets no question and
    // goes straight to the download.
    if (savedAs != name)
        answerPrompt(u"'"_qs + name + u"' bu klasöre '"_qs + savedAs + u"' adıyla kaydedilsin mi?"_qs, true);
    QTRY_COMPARE(m_messages->count(), 2);
    const QString target = into.path() + u'/' + savedAs;
    QCOMPARE(messages(), (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target)}));
    // The server is asked for the full listed name, not the shortened one, encoded as a form
    // value: alt/klasör/şarkı.mp3 travels as alt%2Fklas%C3%B6r%2F%C5%9Fark%C4%B1.mp3.
    QCOMPARE(
        m_server->requests().at(1).body, "action=download&path=" + QUrl::toPercentEncoding(name).replace("%20", "+"));
    QCOMPARE(readFile(target), QByteArray("12345"));
    // Exactly one entry means that neither a temporary file nor a folder made from the name's path
    // was left behind.
    QCOMPARE(folderEntries(into.path()), QStringList{savedAs});
    expectNothingSentAfter(2); // no reload
}

// A name whose last component cannot be a plain local file is refused
// before anything is sent or written.
void TestTransferView::refusedNameWritesNothing()
{
    startWith(listingJson({}, {}, {{u"x/.."_qs, 5}}));
    QTemporaryDir into;
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    chooseFromMenu(u"x/.."_qs, u"download"_qs);
    // A single message, because the refusal comes before the "İndiriliyor..." message that a
    // started download shows.
    QTRY_COMPARE(m_messages->count(), 1);
    QCOMPARE(messages(), QStringList{u"İndirme başarısız."_qs});
    expectNothingSentAfter(1);
    QCOMPARE(folderEntries(into.path()), QStringList());
}

void TestTransferView::downloadFailure()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 5}}));
    QTemporaryDir into;
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_server->enqueue(ScriptedAnswer::json(R"({"status":"error"})", 404));
    chooseFromMenu(u"a.txt"_qs, u"download"_qs);
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages(), (QStringList{u"İndiriliyor..."_qs, u"İndirme başarısız."_qs}));
    // The body of the error answer must not end up on disk under the requested name.
    QVERIFY(!QFile::exists(into.filePath(u"a.txt"_qs)));
}

void TestTransferView::downloadTwiceKeepsLatest()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 5}}));
    QTemporaryDir into;
    // The second content is shorter, 6 bytes after 21, so writing over the old file without
    // truncating it would leave a visible tail.
    for (const QByteArray &content : {QByteArray("first version, longer"), QByteArray("second")}) {
        m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
        m_server->enqueue(rawBytes(content));
        // 0 in the first round and 2 in the second, as each download adds a progress and a success
        // message. It also tells whether a question is due.
        const qsizetype before = m_messages->count();
        chooseFromMenu(u"a.txt"_qs, u"download"_qs);
        if (before > 0) { // the second time, the file is there: replace it
            QTRY_VERIFY(promptDialog()->property("opened").toBool());
            m_view->click(u"promptAccept"_qs);
        }
        QTRY_COMPARE(m_messages->count(), before + 2);
        QCOMPARE(readFile(into.filePath(u"a.txt"_qs)), content);
    }
    QCOMPARE(folderEntries(into.path()), QStringList{u"a.txt"_qs});
}

void TestTransferView::replaceQuestion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("local"); // the file that is there, and the one the question names
    QTest::addColumn<bool>("replace");
    QTest::addRow("replace") << u"a.txt"_qs << u"a.txt"_qs << true;
    QTest::addRow("keep") << u"a.txt"_qs << u"a.txt"_qs << false;
    QTest::addRow("name with a folder part: the local file is named")
        << u"alt/klasör/şarkı.mp3"_qs << u"şarkı.mp3"_qs << false;
    QTest::addRow("replace under the last part") << u"x\\y.txt"_qs << u"y.txt"_qs << true;
}

// A file already at the target is replaced only after a yes; a no sends
// nothing, says nothing and leaves the file as it was.
void TestTransferView::replaceQuestion()
{
    QFETCH(QString, name);
    QFETCH(QString, local);
    QFETCH(bool, replace);
    startWith(listingJson({}, {}, {{name, 3}}));
    QTemporaryDir into;
    const QString target = into.filePath(local);
    writeFile(target, "eski içerik");
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    // Queued for the refusing rows too. If a no still led to a request, it would be answered and
    // the checks below would catch it.
    m_server->enqueue(rawBytes("yeni"));

    chooseFromMenu(name, u"download"_qs);
    if (local != name)
        answerPrompt(u"'"_qs + name + u"' bu klasöre '"_qs + local + u"' adıyla kaydedilsin mi?"_qs, true);
    QTRY_VERIFY(promptDialog()->property("opened").toBool());
    // After a save-as question, answerPrompt returns as soon as the old text is gone, so the text
    // of this second question is waited for instead of compared at once.
    QTRY_COMPARE(m_view->text(u"promptMessage"_qs), replaceQuestionText(local));
    QCOMPARE(m_view->text(u"promptAccept"_qs), u"Değiştir"_qs);
    QCOMPARE(m_view->text(u"promptCancel"_qs), u"İptal"_qs);
    // The dialog has an input field as well, which must stay hidden for a yes or no question.
    QVERIFY(!m_view->isShown(u"promptField"_qs));
    QCOMPARE(m_server->requests().size(), 1); // nothing sent while asking
    m_view->click(replace ? u"promptAccept"_qs : u"promptCancel"_qs);

    if (replace) {
        QTRY_COMPARE(m_messages->count(), 2);
        QCOMPARE(messages(), (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target)}));
        QCOMPARE(readFile(target), QByteArray("yeni"));
    } else {
        // A popup stays visible while its closing animation runs, so this waits for the end of it
        // and not just for the press.
        QTRY_VERIFY(!promptDialog()->property("visible").toBool());
        expectNothingSentAfter(1);
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(readFile(target), QByteArray("eski içerik"));
    }
    QCOMPARE(folderEntries(into.path()), QStringList{local});
}

void TestTransferView::hiddenCharactersShownAndRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // the row's title
    QTest::addColumn<QString>("logged"); // the console line's end
    QTest::addRow("C1 control hiding a path")
        << u"Rapor.pdf\u009C/x/.bashrc"_qs << u"Rapor.pdf⟨U+009C⟩/x/.bashrc"_qs << u"Rapor.pdf\\u{009C}/x/.bashrc"_qs;
    QTest::addRow("right-to-left override")
        << u"invoice\u202Efdp.exe"_qs << u"invoice⟨U+202E⟩fdp.exe"_qs << u"invoice\\u{202E}fdp.exe"_qs;
    QTest::addRow("zero-width space") << u"do\u200Bcs"_qs << u"do⟨U+200B⟩cs"_qs << u"do\\u{200B}cs"_qs;
    QTest::addRow("terminal escape") << u"a\u001B[2Jb.txt"_qs << u"a⟨U+001B⟩[2Jb.txt"_qs << u"a\\x1B[2Jb.txt"_qs;
}

// The row shows what the name holds; downloading it writes nothing, sends
// nothing, and says so on screen and, escaped, on the console.
void TestTransferView::hiddenCharactersShownAndRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    startWith(listingJson({}, {}, {{name, 5}, {u"düz.txt"_qs, 1}}));
    // The second file has a non-ASCII letter and must appear unchanged, so escaping is limited to
    // hidden characters.
    QCOMPARE(m_view->rowTitles(), (QStringList{shown, u"düz.txt"_qs}));

    QTemporaryDir into;
    // This is the file the first row's name would land on if just its last part were looked at.
    // Its content is compared again at the end.
    writeFile(into.filePath(u".bashrc"_qs), "kendi dosyam");
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    StdoutCapture console;
    chooseFromMenu(shown, u"download"_qs);
    QTRY_COMPARE(m_messages->count(), 1);
    const QStringList lines = console.lines();
    QCOMPARE(messages(), QStringList{u"İndirme başarısız."_qs});
    QCOMPARE(lines.size(), 1);
    QVERIFY2(
        lines.first().startsWith(u"İndirme hatası: "_qs) && lines.first().endsWith(logged), qPrintable(lines.first()));
    // A raw escape byte in the line could steer the terminal that prints it, so no control
    // character below 0x20 may get through.
    QVERIFY(std::none_of(lines.first().cbegin(), lines.first().cend(), [](QChar c) { return c.unicode() < 0x20; }));
    expectNothingSentAfter(1);
    QCOMPARE(folderEntries(into.path()), QStringList{u".bashrc"_qs});
    QCOMPARE(readFile(into.filePath(u".bashrc"_qs)), QByteArray("kendi dosyam"));
}

void TestTransferView::downloadMessageKeepsFileNameInView_data()
{
    QTest::addColumn<QStringList>("folders"); // below the chosen temporary folder
    QTest::addColumn<bool>("whole"); // the message fits as it is
    QTest::addRow("short path, shown whole") << QStringList() << true;
    // Three nested folders add 218 characters: 60 and 80 without a space, where a line cannot wrap
    // at a word, and 78 with spaces, where it can.
    QTest::addRow("long path, middle left out")
        << QStringList{QString(60, u'ğ'), u"İndirilenler klasörü ve alt klasörleri "_qs.repeated(2), QString(80, u'x')}
        << false;
}

// In the narrowest window, a long "Dosya indirildi: ..." still shows the
// file's name: the message loses its middle, not its end, in at most three lines.
void TestTransferView::downloadMessageKeepsFileNameInView()
{
    QFETCH(QStringList, folders);
    QFETCH(bool, whole);
    startWith(listingJson({}, {}, {{u"rapor-2024.pdf"_qs, 4}}));
    m_view->window()->setWidth(420);
    // Resizing takes effect later. Until the menu button's right edge is within 420, a click could
    // aim at its old place outside the window.
    QTRY_VERIFY([&] { // the row has taken the new width
        QQuickItem *button = ViewHarness::findIn(m_view->row(u"rapor-2024.pdf"_qs), u"rowMenuButton"_qs);
        return button->mapToScene({button->width(), 0}).x() <= 420;
    }());
    QTemporaryDir base;
    const QString into = base.path() + (folders.isEmpty() ? QString() : u'/' + folders.join(u'/'));
    QVERIFY(QDir().mkpath(into));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into));
    m_server->enqueue(rawBytes("%PDF"));
    chooseFromMenu(u"rapor-2024.pdf"_qs, u"download"_qs);
    QTRY_COMPARE(m_messages->count(), 2);
    const QString message = u"Dosya indirildi: "_qs + QDir::toNativeSeparators(into + u"/rapor-2024.pdf"_qs);
    // The message itself carries the full path; the shortening checked below belongs to the snack
    // bar.
    QCOMPARE(m_messages->last().first().toString(), message);

    QQuickItem *text = nullptr;
    // The item is looked up in every attempt, and the ending is waited for because the bar may
    // still show "İndiriliyor..." at first.
    QTRY_VERIFY((text = m_view->find(u"snackBarText"_qs)) && text->property("text").toString().endsWith(u".pdf"_qs));
    const QString shown = text->property("text").toString();
    QVERIFY2(shown.startsWith(u"Dosya indirildi: "_qs) && shown.endsWith(QDir::toNativeSeparators(u"/rapor-2024.pdf"_qs)), qPrintable(shown));
    QCOMPARE(shown == message, whole);
    if (!whole)
        QVERIFY(shown.contains(u'…'));
    // The text must already be shortened when it is set. If the item cut it once more at the end,
    // the file name would be lost although the property still held it.
    QVERIFY(!text->property("truncated").toBool());
    QVERIFY(text->property("lineCount").toInt() <= 3);
    QVERIFY(text->width() > 0 && text->width() <= 420);
    QQuickItem *bar = m_view->find(u"snackBar"_qs);
    // The text may fit while its frame sticks out, so both edges of the bar are checked in window
    // coordinates.
    QVERIFY(bar->mapToScene({0, 0}).x() >= 0 && bar->mapToScene({bar->width(), 0}).x() <= 420);
}

void TestTransferView::linkAtTheTarget_data()
{
    QTest::addColumn<QByteArray>("pointsTo"); // relative to the download folder
    QTest::addColumn<bool>("replace");
    QTest::addRow("link to a file outside, replaced") << QByteArray("../elsewhere/victim.txt") << true;
    QTest::addRow("link to a file outside, kept") << QByteArray("../elsewhere/victim.txt") << false;
    // new-file.sh does not exist. A check that follows links would report the name as free, so
    // this row needs the link itself to be noticed.
    QTest::addRow("dangling link, replaced") << QByteArray("../elsewhere/new-file.sh") << true;
}

// A link at the target is asked about like a file; replacing it replaces the
// link with a regular file, and where it points is never written.
void TestTransferView::linkAtTheTarget()
{
#ifdef Q_OS_UNIX
    QFETCH(QByteArray, pointsTo);
    QFETCH(bool, replace);
    startWith(listingJson({}, {}, {{u"report.pdf"_qs, 4}}));
    QTemporaryDir base;
    // The two folders are siblings, so ../elsewhere, resolved from Downloads where the link lies,
    // leads to the second one.
    QVERIFY(QDir(base.path()).mkpath(u"Downloads"_qs) && QDir(base.path()).mkpath(u"elsewhere"_qs));
    writeFile(base.filePath(u"elsewhere/victim.txt"_qs), "kurban");
    const QString into = base.filePath(u"Downloads"_qs);
    const QString target = into + u"/report.pdf"_qs;
    QCOMPARE(::symlink(pointsTo.constData(), QFile::encodeName(target).constData()), 0);
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into));
    m_server->enqueue(rawBytes("yeni"));

    chooseFromMenu(u"report.pdf"_qs, u"download"_qs);
    answerPrompt(replaceQuestionText(u"report.pdf"_qs), replace);
    if (replace) {
        QTRY_COMPARE(m_messages->count(), 2);
        QCOMPARE(messages(), (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + target}));
        // Reading follows links, so the content check alone would also pass if the data had been
        // written through the link.
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(readFile(target), QByteArray("yeni"));
    } else {
        expectNothingSentAfter(1);
        // symLinkTarget returns an absolute path, so the relative target is first resolved from
        // the download folder.
        QCOMPARE(QFile::symLinkTarget(target), QFileInfo(into + u'/' + QString::fromUtf8(pointsTo)).absoluteFilePath());
    }
    QCOMPARE(folderEntries(into), QStringList{u"report.pdf"_qs});
    // In the dangling row this also shows that new-file.sh was not created through the link.
    QCOMPARE(folderEntries(base.filePath(u"elsewhere"_qs)), QStringList{u"victim.txt"_qs});
    QCOMPARE(readFile(base.filePath(u"elsewhere/victim.txt"_qs)), QByteArray("kurban"));
#else
    QSKIP("symbolic links are made here with POSIX calls");
#endif
}

void TestTransferView::nameTakenWhileDownloading_data()
{
    QTest::addColumn<QByteArray>("before"); // at the target when asked; null: nothing
    QTest::addColumn<bool>("replace"); // the answer when asked again
    QTest::addRow("a file appears, kept") << QByteArray() << false;
    QTest::addRow("a file appears, replaced") << QByteArray() << true;
    QTest::addRow("the file agreed to is swapped, kept") << QByteArray("eski") << false;
    QTest::addRow("the file agreed to is swapped, replaced") << QByteArray("eski") << true;
}

// The question is answered before the download and the file put in place
// after it: whatever took the name meanwhile is not what the user agreed to
// replace, and it is asked about again, then.
void TestTransferView::nameTakenWhileDownloading()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, replace);
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 4}}));
    QTemporaryDir into;
    const QString target = into.filePath(u"a.txt"_qs);
    // A null array means there is no file at first, and then no first question either. In those
    // rows the only question comes after the download.
    if (!before.isNull())
        writeFile(target, before);
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_server->enqueue(held());

    chooseFromMenu(u"a.txt"_qs, u"download"_qs);
    if (!before.isNull())
        answerPrompt(replaceQuestionText(u"a.txt"_qs), true);
    // Once the request is held, the first look at the target is over and the data has not arrived.
    // The file is swapped in exactly this gap.
    QTRY_COMPARE(m_server->heldCount(), 1);
    // Made beside the old file and renamed over it, so it is surely another file.
    writeFile(target + u".new"_qs, "başkası");
    // QFile::rename does not overwrite, so the old file has to go first. In the rows that start
    // without a file this removes nothing, and its result is not checked.
    QFile::remove(target);
    QVERIFY(QFile::rename(target + u".new"_qs, target));
    m_server->answerHeld(0, rawBytes("yeni"));

    answerPrompt(replaceQuestionText(u"a.txt"_qs), replace);
    // Two messages for either answer. Unlike a no before the download, a no at this point is
    // reported, since "İndiriliyor..." has already been shown.
    QTRY_COMPARE(m_messages->count(), 2);
    QCOMPARE(messages().constLast(),
        replace ? u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target) : u"İndirme iptal edildi."_qs);
    QCOMPARE(readFile(target), replace ? QByteArray("yeni") : QByteArray("başkası"));
    // After a no, the downloaded data must not remain beside the kept file.
    QCOMPARE(folderEntries(into.path()), QStringList{u"a.txt"_qs});
}

// Two downloads of one name into one folder, neither asked at the start:
// the second to finish asks before it replaces the first.
void TestTransferView::twoDownloadsOfOneName()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 4}}));
    QTemporaryDir into;
    const QString target = into.filePath(u"a.txt"_qs);
    for (int i = 0; i < 2; ++i) {
        m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
        m_server->enqueue(held());
        chooseFromMenu(u"a.txt"_qs, u"download"_qs);
        // Waiting for each request to be held puts both downloads under way while the folder is
        // still empty, which is why neither asks at the start.
        QTRY_COMPARE(m_server->heldCount(), i + 1);
    }
    m_server->answerHeld(0, rawBytes("birinci"));
    // The first file must be in place before the second answer is released, otherwise the order of
    // finishing would be open.
    QTRY_COMPARE(readFile(target), QByteArray("birinci"));
    // Index 0 again: the answered request has left the list, so the second one has moved up.
    m_server->answerHeld(0, rawBytes("ikinci"));
    answerPrompt(replaceQuestionText(u"a.txt"_qs), true);
    QTRY_COMPARE(m_messages->count(), 4);
    const QString shown = u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target);
    QCOMPARE(messages(), (QStringList{u"İndiriliyor..."_qs, u"İndiriliyor..."_qs, shown, shown}));
    QCOMPARE(readFile(target), QByteArray("ikinci"));
    QCOMPARE(folderEntries(into.path()), QStringList{u"a.txt"_qs});
}

void TestTransferView::writtenNameAskedFirst_data()
{
    QTest::addColumn<bool>("save");
    QTest::addRow("yes writes the name asked about") << true;
    QTest::addRow("no sends nothing") << false;
}

// A name whose end lies past a run of spaces and a slash: the row shows its
// start, the file written is named by its end. Asked first, naming both.
void TestTransferView::writtenNameAskedFirst()
{
    QFETCH(bool, save);
    // 321 characters in all: 9 for Rapor.pdf, 300 spaces and 12 for the slash and .xsessionrc.
    // Spaces are not refused like hidden characters, so the question is what tells the user the
    // real file name.
    const QString name = u"Rapor.pdf"_qs + QString(300, u' ') + u"/.xsessionrc"_qs;
    startWith(listingJson({}, {}, {{name, 4}}));
    QTemporaryDir into;
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_server->enqueue(rawBytes("yeni"));

    chooseFromMenu(name, u"download"_qs);
    QTRY_VERIFY(promptDialog()->property("opened").toBool());
    const QString question = m_view->text(u"promptMessage"_qs);
    // Both ends of the long name are in the sentence, its middle left out.
    QVERIFY2(question.startsWith(u"'Rapor.pdf "_qs) && question.contains(u'…')
            && question.endsWith(u" /.xsessionrc' bu klasöre '.xsessionrc' adıyla kaydedilsin mi?"_qs),
        qPrintable(question));
    // The listed name alone is longer than this limit, so the bound holds only if the name was
    // shortened.
    QVERIFY(question.size() < 200);
    // The button is labelled for saving here, while the question about an existing file offers
    // "Değiştir".
    QCOMPARE(m_view->text(u"promptAccept"_qs), u"Kaydet"_qs);
    QVERIFY(m_view->find(u"promptCancel"_qs)->hasActiveFocus()); // a stray Enter answers no
    m_view->click(save ? u"promptAccept"_qs : u"promptCancel"_qs);

    if (save) {
        const QString target = into.filePath(u".xsessionrc"_qs);
        QTRY_COMPARE(m_messages->count(), 2);
        QCOMPARE(messages(),
            (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target)}));
        QCOMPARE(readFile(target), QByteArray("yeni"));
    } else {
        QTRY_VERIFY(!promptDialog()->property("visible").toBool());
        expectNothingSentAfter(1);
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(folderEntries(into.path()), QStringList());
    }
}

// Creates the application object, runs the slots and returns the number of failures. As the class
// with Q_OBJECT is defined in a source file, the moc output has to be included after it.
QTEST_MAIN(TestTransferView)
#include "tst_transfer_view.moc"
