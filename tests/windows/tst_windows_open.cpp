// A stored file opened with the system's program, on Windows: the copy is
// marked as coming from the internet, and its folder goes when the program ends.

#include "copy_folder_disk.h"
#include "endpoint.h"
#include "file_manager_screen_state.h"
#include "opened_copies.h"
#include "recording_http_server.h"
#include "recording_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

namespace {

// The stream `name` of a file, read through Windows itself.
QByteArray readStream(const QString &path, const QString &stream)
{
    const std::wstring name = QDir::toNativeSeparators(path + QLatin1Char(':') + stream).toStdWString();
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArrayLiteral("<none>");
    QByteArray data(4096, Qt::Uninitialized);
    DWORD read = 0;
    ReadFile(file, data.data(), DWORD(data.size()), &read, nullptr);
    CloseHandle(file);
    data.truncate(qsizetype(read));
    return data;
}

} // namespace

class TestWindowsOpen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copyIsMarkedFromTheInternet();
};

void TestWindowsOpen::copyIsMarkedFromTheInternet()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(temp.path())));
    qputenv("TEMP", QFile::encodeName(QDir::toNativeSeparators(temp.path())));
    RecordingHttpServer server;
    server.enqueue(ScriptedAnswer {200, {{"Content-Type", "application/octet-stream"}}, "MZ", {}});
    EndpointTesting::overrideEndpointUrl(server.endpoint());
    QList<QUrl> opened;
    QString run;
    {
        FileManagerScreenState state;
        state.openedCopies()->setOpener(std::make_unique<RecordingOpener>(&opened));
        state.openStoredFile(u"rapor.txt"_qs);
        QTRY_COMPARE(opened.size(), 1);
        const QString copy = opened.first().toLocalFile();
        run = state.openedCopies()->runFolderPath();
        QCOMPARE(readStream(copy, u"Zone.Identifier"_qs), CopyFolderDisk::zoneMark());
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("MZ"));
    }
    QVERIFY(!run.isEmpty());
    QVERIFY(!QFileInfo::exists(run)); // the program ended: the run's folder went
    EndpointTesting::overrideEndpointUrl({});
}

QTEST_MAIN(TestWindowsOpen)
#include "tst_windows_open.moc"
