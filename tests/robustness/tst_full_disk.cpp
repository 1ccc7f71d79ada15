// A download that can't be written whole: the target folder's file system
// fills up, or the process may not write a file that large. The file that was
// there stays as it was and no temporary file is left.

#include "api_service.h"
#include "endpoint.h"
#include "local_files.h"
#include "recording_http_server.h"
#include "stdout_capture.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

/// A 1 MiB tmpfs on a fresh folder while it lives.
class SmallFileSystem
{
public:
    SmallFileSystem()
    {
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=1m") == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

/// RLIMIT_FSIZE for the process while it lives; writes past it fail with
/// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = SIG_DFL;
};

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void downloadOntoAFullFileSystem_data();
    void downloadOntoAFullFileSystem();
    void downloadOverTheFileSizeLimit();

private:
    void download(const QString &folder, const QByteArray &previous);

    std::unique_ptr<RecordingHttpServer> m_server;
};

void TestFullDisk::init()
{
    m_server = std::make_unique<RecordingHttpServer>();
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
    QByteArray big(4 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + (i >> 12));
    m_server->enqueue(ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, big, {}});
}

void TestFullDisk::cleanup()
{
    EndpointTesting::overrideEndpointUrl({});
    m_server.reset();
}

// A 4 MiB answer into `folder`, over `previous` (null: no file there).
void TestFullDisk::download(const QString &folder, const QByteArray &previous)
{
    const QString target = folder + u"/rapor.pdf"_qs;
    if (!previous.isNull())
        writeFile(target, previous);

    StdoutCapture console;
    const bool downloaded = QCoro::waitFor(ApiService::downloadFile(u"rapor.pdf"_qs, target));
    const QStringList lines = console.lines();

    QVERIFY(!downloaded);
    QCOMPARE(m_server->requests().size(), 1);
    if (previous.isNull()) {
        QCOMPARE(folderEntries(folder), QStringList());
    } else {
        QCOMPARE(readFile(target), previous);
        QCOMPARE(folderEntries(folder), QStringList{u"rapor.pdf"_qs});
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u"İndirme hatası: "_qs), qPrintable(lines.first()));
}

void TestFullDisk::downloadOntoAFullFileSystem_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addRow("over an existing file") << QByteArray(100 * 1024, 'o');
    QTest::addRow("no file before") << QByteArray();
}

void TestFullDisk::downloadOntoAFullFileSystem()
{
    QFETCH(QByteArray, previous);
    SmallFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(u"mounting a 1 MiB tmpfs needs root and the mount capability ("_qs + disk.error()
            + u"); downloadOverTheFileSizeLimit covers the same path without them"_qs));
    download(disk.path(), previous);
}

// The same failed write as a full disk, without needing a mount.
void TestFullDisk::downloadOverTheFileSizeLimit()
{
    QTemporaryDir folder;
    const FileSizeLimit limit(1024 * 1024);
    download(folder.path(), QByteArray(100 * 1024, 'o'));
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
