// Downloads on Windows' own file system: names it refuses or reads as
// something else never reach it, the message shows the path with drive and
// "\", targets past MAX_PATH are written whole, a link or junction at the
// target is replaced and never written through, and a name taken while the
// download runs is asked about again.

#include "endpoint.h"
#include "prompt_request.h"
#include "fake_file_dialogs.h"
#include "file_manager_screen_state.h"
#include "local_files.h"
#include "recording_http_server.h"
#include "stdout_capture.h"
#include "windows_links.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

ScriptedAnswer rawBytes(const QByteArray &body)
{
    return ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, body, {}};
}

// A free drive letter standing for `folder` for as long as it lives (what
// `subst` does), so that a drive root can be a download folder.
class SubstDrive
{
public:
    explicit SubstDrive(const QString &folder)
    {
        const DWORD used = GetLogicalDrives();
        for (wchar_t letter = L'P'; letter <= L'Y'; ++letter) {
            if (used & (1u << (letter - L'A')))
                continue;
            const wchar_t device[] = {letter, L':', 0};
            const std::wstring target = QDir::toNativeSeparators(folder).toStdWString();
            if (DefineDosDeviceW(0, device, target.c_str())) {
                m_letter = letter;
                break;
            }
        }
    }
    ~SubstDrive()
    {
        if (m_letter) {
            const wchar_t device[] = {m_letter, L':', 0};
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, device, nullptr);
        }
    }
    bool isValid() const { return m_letter != 0; }
    QString root() const { return QString(QChar(m_letter)) + u":/"_qs; }

private:
    wchar_t m_letter = 0;
};

ScriptedAnswer held()
{
    ScriptedAnswer answer;
    answer.mode = ScriptedAnswer::Mode::NeverAnswer;
    return answer;
}

QString replaceQuestionText(const QString &name)
{
    return u'\'' + name + u"' bu klasörde zaten var. Değiştirilsin mi?"_qs;
}

// Whether file links can be made here at all (they need developer mode or a
// privilege on Windows).
QString fileLinkSupport()
{
    QTemporaryDir probe;
    writeFile(probe.filePath(u"to"_qs), "x");
    return makeLink(Link::File, probe.filePath(u"link"_qs), probe.filePath(u"to"_qs));
}

} // namespace

class TestWindowsDownloads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void refusedNamesWriteNothing_data();
    void refusedNamesWriteNothing();
    void nearMissNamesLandAsShown_data();
    void nearMissNamesLandAsShown();
    void messageShowsDriveAndBackslashes_data();
    void messageShowsDriveAndBackslashes();
    void targetPastMaxPath();
    void linkAtTheTarget_data();
    void linkAtTheTarget();
    void nameTakenWhileDownloading_data();
    void nameTakenWhileDownloading();

private:
    struct Outcome {
        QStringList messages; ///< shown, in order
        QStringList questions; ///< asked, in order
    };
    // Downloads `name` into `folder` (the folder dialog's answer), answering
    // the questions with `answers` in turn (no past them). `meanwhile`, when
    // given, runs while the server holds the answer back.
    Outcome download(const QString &folder, const QString &name, const QByteArray &bytes, QList<bool> answers = {},
        const std::function<void()> &meanwhile = {});

    std::unique_ptr<RecordingHttpServer> m_server;
    FakeFileDialogs *m_dialogs = nullptr;
};

void TestWindowsDownloads::init()
{
    m_server = std::make_unique<RecordingHttpServer>();
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
    auto dialogs = std::make_unique<FakeFileDialogs>();
    m_dialogs = dialogs.get();
    FileDialogService::setInstance(std::move(dialogs));
}

void TestWindowsDownloads::cleanup()
{
    FileDialogService::setInstance(nullptr);
    m_dialogs = nullptr;
    EndpointTesting::overrideEndpointUrl({});
    m_server.reset();
}

TestWindowsDownloads::Outcome TestWindowsDownloads::download(const QString &folder, const QString &name,
    const QByteArray &bytes, QList<bool> answers, const std::function<void()> &meanwhile)
{
    FileManagerScreenState state;
    QSignalSpy messages(&state, &FileManagerScreenState::statusMessage);
    Outcome outcome;
    bool declinedFirst = false; // no to the question before the download: nothing follows
    connect(&state, &FileManagerScreenState::promptRequested, this, [&](PromptRequest *request) {
        outcome.questions << request->message;
        const bool yes = !answers.isEmpty() && answers.takeFirst();
        // Later, as a dialog would: a prompt answered at once counts as no.
        QMetaObject::invokeMethod(
            request,
            [&, request, yes] {
                declinedFirst = !yes && messages.isEmpty();
                request->finish(yes);
            },
            Qt::QueuedConnection);
    });
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(folder));
    m_server->enqueue(meanwhile ? held() : rawBytes(bytes));
    state.downloadFile(u"depo/"_qs + name, name);
    if (meanwhile) {
        if (!QTest::qWaitFor([&] { return m_server->heldCount() == 1; }, 10000))
            return {{u"<never requested>"_qs}, outcome.questions};
        meanwhile();
        m_server->answerHeld(0, rawBytes(bytes));
    }
    // Done when the last message is an outcome, not the "in progress" one.
    const bool ended = QTest::qWaitFor(
        [&] {
            return declinedFirst
                || (!messages.isEmpty() && messages.last().first().toString() != u"İndiriliyor..."_qs);
        },
        10000);
    for (const QList<QVariant> &call : std::as_const(messages))
        outcome.messages << call.first().toString();
    if (!ended)
        outcome.messages << u"<no outcome>"_qs;
    return outcome;
}

void TestWindowsDownloads::refusedNamesWriteNothing_data()
{
    QTest::addColumn<QString>("name");
    // Devices, with any extension and after trailing spaces.
    for (const char *name : {"CON", "con.txt", "PRN.log", "AUX .txt", "NUL.tar.gz", "COM1", "com9.dat", "LPT1.txt",
             "lpt9", "CONIN$", "CONOUT$.txt"})
        QTest::addRow("device %s", name) << QString::fromLatin1(name);
    // Windows drops a trailing dot or space: "rapor." would be written as "rapor".
    QTest::addRow("trailing dot") << u"rapor."_qs;
    QTest::addRow("trailing space") << u"rapor "_qs;
    QTest::addRow("trailing dots and spaces") << u"rapor. ."_qs;
    // Wildcards, redirections, quotes and the stream separator.
    for (const char *name : {"a<b.txt", "a>b.txt", "a:b.txt", "a\"b.txt", "a|b.txt", "a?b.txt", "a*b.txt", "a.txt:gizli"})
        QTest::addRow("%s", name) << QString::fromLatin1(name);
}

void TestWindowsDownloads::refusedNamesWriteNothing()
{
    QFETCH(QString, name);
    QTemporaryDir into;
    QVERIFY(into.isValid());

    StdoutCapture console;
    const QStringList messages = download(into.path(), name, "içerik").messages;
    const QStringList lines = console.lines();

    QCOMPARE(messages, QStringList{u"İndirme başarısız."_qs});
    QCOMPARE(lines, QStringList{u"İndirme hatası: dosya adı bu sistemde kullanılamaz: "_qs + name});
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(folderEntries(into.path()), QStringList());
}

// Names next to the refused ones that Windows takes as they are.
void TestWindowsDownloads::nearMissNamesLandAsShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("device name inside a longer name") << u"CONSOLE.txt"_qs;
    QTest::addRow("device name as extension") << u"rapor.con"_qs;
    QTest::addRow("COM without a digit") << u"COM.txt"_qs;
    QTest::addRow("leading dot") << u".gizli"_qs;
    QTest::addRow("leading space") << u" boşluk.txt"_qs;
    QTest::addRow("Turkish letters") << u"Çalışma Ğünlüğü İŞ.txt"_qs;
}

void TestWindowsDownloads::nearMissNamesLandAsShown()
{
    QFETCH(QString, name);
    QTemporaryDir into;
    QVERIFY(into.isValid());

    const QStringList messages = download(into.path(), name, "içerik").messages;

    const QString target = into.path() + u'/' + name;
    QCOMPARE(messages, (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target)}));
    // The folder holds exactly that name: nothing was renamed on the way.
    QCOMPARE(folderEntries(into.path()), QStringList{name});
    QCOMPARE(readFile(target), QByteArray("içerik"));
}

void TestWindowsDownloads::messageShowsDriveAndBackslashes_data()
{
    QTest::addColumn<bool>("driveRoot");
    QTest::addRow("a folder") << false;
    QTest::addRow("a drive root") << true;
}

void TestWindowsDownloads::messageShowsDriveAndBackslashes()
{
    QFETCH(bool, driveRoot);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QVERIFY(QDir(temporary.path()).mkpath(u"İndirilenler/alt"_qs));
    std::optional<SubstDrive> drive;
    QString folder = temporary.path() + u"/İndirilenler/alt"_qs;
    if (driveRoot) {
        drive.emplace(temporary.path());
        if (!drive->isValid())
            QSKIP("no free drive letter to stand for a folder");
        // Wine maps the letter but opens no file through it.
        QFile probe(drive->root() + u"yoklama"_qs);
        if (!probe.open(QIODevice::WriteOnly))
            QSKIP("files can't be created through a drive letter made by DefineDosDevice here (wine)");
        probe.remove();
        folder = drive->root(); // "P:/", as the folder dialog gives a drive root
    }

    const QStringList messages = download(folder, u"a.txt"_qs, "12345").messages;

    QCOMPARE(messages.size(), 2);
    const QString message = messages.last();
    const QRegularExpression shape(driveRoot ? uR"(^Dosya indirildi: [P-Y]:\\a\.txt$)"_qs
                                             : uR"(^Dosya indirildi: [A-Z]:\\.+\\İndirilenler\\alt\\a\.txt$)"_qs);
    QVERIFY2(shape.match(message).hasMatch(), qPrintable(message));
    QVERIFY2(!message.contains(u'/'), qPrintable(message));
    const QString written = driveRoot ? temporary.path() + u"/a.txt"_qs : folder + u"/a.txt"_qs;
    QCOMPARE(readFile(written), QByteArray("12345"));
}

// Past MAX_PATH (260), only the long-path forms of the file calls reach the
// file: the download must still be written whole, under its own name.
void TestWindowsDownloads::targetPastMaxPath()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QString folder = temporary.path();
    while (folder.size() < 280)
        folder += u"/çok-uzun-bir-klasör-adı-0123456789"_qs;
    QVERIFY(QDir().mkpath(folder));
    const QString name = u"uzun-yoldaki-dosya.txt"_qs;
    const QString target = folder + u'/' + name;
    QVERIFY(target.size() > MAX_PATH);

    const QStringList messages = download(folder, name, QByteArray(70000, 'x')).messages;

    QCOMPARE(messages, (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target)}));
    QCOMPARE(folderEntries(folder), QStringList{name});
    QCOMPARE(readFile(target), QByteArray(70000, 'x'));
}

void TestWindowsDownloads::linkAtTheTarget_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("replace");
    QTest::addRow("link to a file outside, replaced") << Link::File << true;
    QTest::addRow("link to a file outside, kept") << Link::File << false;
    QTest::addRow("dangling link, replaced") << Link::Dangling << true;
    QTest::addRow("junction to a folder outside, replaced") << Link::Junction << true;
    QTest::addRow("junction to a folder outside, kept") << Link::Junction << false;
}

// A link or junction at the target is asked about like a file; replacing it
// puts a regular file in its place, and where it points is never written.
void TestWindowsDownloads::linkAtTheTarget()
{
    QFETCH(Link, link);
    QFETCH(bool, replace);
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath(u"İndirilenler"_qs) && QDir(base.path()).mkpath(u"elsewhere"_qs));
    const QString elsewhere = base.filePath(u"elsewhere"_qs);
    writeFile(elsewhere + u"/victim.txt"_qs, "kurban");
    const QString into = base.filePath(u"İndirilenler"_qs);
    const QString target = into + u"/rapor.pdf"_qs;
    const QString pointsTo = link == Link::Junction ? elsewhere
        : link == Link::File                        ? elsewhere + u"/victim.txt"_qs
                                                    : elsewhere + u"/new-file.sh"_qs;
    if (const QString why = makeLink(link, target, pointsTo); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(isReparsePoint(target));

    const Outcome outcome = download(into, u"rapor.pdf"_qs, "yeni", {replace});

    QCOMPARE(outcome.questions, QStringList{replaceQuestionText(u"rapor.pdf"_qs)});
    if (replace) {
        QCOMPARE(outcome.messages,
            (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target)}));
        QVERIFY(isRegularFile(target));
        QCOMPARE(readFile(target), QByteArray("yeni"));
    } else {
        QCOMPARE(outcome.messages, QStringList());
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(isReparsePoint(target));
        if (link == Link::Junction)
            RemoveDirectoryW(native(target).c_str()); // so that the folder's removal leaves `elsewhere` alone
    }
    QCOMPARE(folderEntries(into), QStringList{u"rapor.pdf"_qs});
    QCOMPARE(folderEntries(elsewhere), QStringList{u"victim.txt"_qs});
    QCOMPARE(readFile(elsewhere + u"/victim.txt"_qs), QByteArray("kurban"));
}

void TestWindowsDownloads::nameTakenWhileDownloading_data()
{
    QTest::addColumn<QByteArray>("before"); // at the target when asked; null: nothing
    QTest::addColumn<bool>("appearsLink"); // what takes the name meanwhile: a link, else a file
    QTest::addColumn<bool>("replace"); // the answer when asked again
    QTest::addRow("a file appears, kept") << QByteArray() << false << false;
    QTest::addRow("a file appears, replaced") << QByteArray() << false << true;
    QTest::addRow("the file agreed to is swapped, kept") << QByteArray("eski") << false << false;
    QTest::addRow("the file agreed to is swapped, replaced") << QByteArray("eski") << false << true;
    QTest::addRow("a link appears, kept") << QByteArray() << true << false;
    QTest::addRow("a link appears, replaced") << QByteArray() << true << true;
}

// The question is answered before the download and the file put in place
// after it: whatever took the name meanwhile is not what was agreed to, and
// the no-replace rename leaves it for the question asked again.
void TestWindowsDownloads::nameTakenWhileDownloading()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, appearsLink);
    QFETCH(bool, replace);
    if (appearsLink) {
        if (const QString why = fileLinkSupport(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath(u"into"_qs));
    const QString into = base.filePath(u"into"_qs);
    const QString victim = base.filePath(u"victim.txt"_qs);
    writeFile(victim, "kurban");
    const QString target = into + u"/a.txt"_qs;
    if (!before.isNull())
        writeFile(target, before);

    QList<bool> answers{replace};
    if (!before.isNull())
        answers.prepend(true);
    const Outcome outcome = download(into, u"a.txt"_qs, "yeni", answers, [&] {
        if (appearsLink) {
            QFile::remove(target);
            QCOMPARE(makeLink(Link::File, target, victim), QString());
        } else {
            // Made beside the old file and renamed over it, so it is surely another file.
            writeFile(target + u".new"_qs, "başkası");
            QFile::remove(target);
            QVERIFY(QFile::rename(target + u".new"_qs, target));
        }
    });

    QCOMPARE(outcome.questions, QStringList(answers.size(), replaceQuestionText(u"a.txt"_qs)));
    QCOMPARE(outcome.messages,
        (QStringList{u"İndiriliyor..."_qs,
            replace ? u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target) : u"İndirme iptal edildi."_qs}));
    if (replace) {
        QVERIFY(isRegularFile(target));
        QCOMPARE(readFile(target), QByteArray("yeni"));
    } else {
        QCOMPARE(isReparsePoint(target), appearsLink);
        QCOMPARE(readFile(target), appearsLink ? QByteArray("kurban") : QByteArray("başkası"));
    }
    QCOMPARE(readFile(victim), QByteArray("kurban"));
    QCOMPARE(folderEntries(into), QStringList{u"a.txt"_qs});
}

QTEST_MAIN(TestWindowsDownloads)
#include "tst_windows_downloads.moc"
