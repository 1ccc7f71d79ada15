// Downloads on Windows' own file system: names it refuses or reads as
// something else never reach it, the message shows the path with drive and
// "\", and targets past MAX_PATH are written whole.

#include "endpoint.h"
#include "fake_file_dialogs.h"
#include "file_manager_screen_state.h"
#include "local_files.h"
#include "recording_http_server.h"
#include "stdout_capture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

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

private:
    // Downloads `name` into `folder` (the folder dialog's answer); the
    // messages shown, in order.
    QStringList download(const QString &folder, const QString &name, const QByteArray &bytes);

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

QStringList TestWindowsDownloads::download(const QString &folder, const QString &name, const QByteArray &bytes)
{
    FileManagerScreenState state;
    QSignalSpy messages(&state, &FileManagerScreenState::statusMessage);
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(folder));
    m_server->enqueue(rawBytes(bytes));
    state.downloadFile(u"depo/"_qs + name, name);
    // Done when the last message is an outcome, not the "in progress" one.
    const bool ended = QTest::qWaitFor(
        [&] { return !messages.isEmpty() && messages.last().first().toString() != u"İndiriliyor..."_qs; }, 10000);
    QStringList texts;
    for (const QList<QVariant> &call : std::as_const(messages))
        texts << call.first().toString();
    if (!ended)
        texts << u"<no outcome>"_qs;
    return texts;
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
    const QStringList messages = download(into.path(), name, "içerik");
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

    const QStringList messages = download(into.path(), name, "içerik");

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

    const QStringList messages = download(folder, u"a.txt"_qs, "12345");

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

    const QStringList messages = download(folder, name, QByteArray(70000, 'x'));

    QCOMPARE(messages, (QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + QDir::toNativeSeparators(target)}));
    QCOMPARE(folderEntries(folder), QStringList{name});
    QCOMPARE(readFile(target), QByteArray(70000, 'x'));
}

QTEST_MAIN(TestWindowsDownloads)
#include "tst_windows_downloads.moc"
