// The project's own client against the store server, command by command.

#include "api_service.h"
#include "endpoint.h"
#include "store_fixture.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Drives ApiService through whole client calls against a StoreFixture started for the test, and
// checks both sides: what the client reports and what the store holds on disk. Each test function,
// and each data row, runs between its own init() and cleanup(), so it starts with a new store and
// a new local folder. Files to send are made with localFile(), downloads land in the same local
// folder and are read by readLocal(), while _store->readFile() looks at the store's copy without
// the client. QCoro::waitFor() turns each coroutine into a blocking step, so the commands run
// strictly in the order written.
class TestServerEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void allSixCommands();
    void fileBytesRoundTripExactly_data();
    void fileBytesRoundTripExactly();
    void refusalsComeBackAsFailures();

private:
    QString localFile(const QString &name, const QByteArray &content) const;
    QByteArray readLocal(const QString &name) const;
    std::optional<Listing> listing(const QString &path) const;

    std::unique_ptr<StoreFixture> _store;
    std::unique_ptr<QTemporaryDir> _local;
};

void TestServerEndToEnd::init()
{
    _store = std::make_unique<StoreFixture>();
    _local = std::make_unique<QTemporaryDir>();
    // The URL comes from the fixture, so the store has to exist before the client is pointed at
    // it.
    EndpointTesting::overrideEndpointUrl(_store->endpoint());
}

void TestServerEndToEnd::cleanup()
{
    EndpointTesting::overrideEndpointUrl(QUrl());
    _store.reset();
    _local.reset();
}

QString TestServerEndToEnd::localFile(const QString &name, const QByteArray &content) const
{
    const QString path = _local->filePath(name);
    QFile file(path);
    // A short write counts as a failure too. QVERIFY can't be used here: it returns without a
    // value, and this function returns a string.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("can't write %s", qPrintable(path));
    // QFile flushes and closes as it goes out of scope, so the caller gets the path of a file that
    // is already complete.
    return path;
}

QByteArray TestServerEndToEnd::readLocal(const QString &name) const
{
    QFile file(_local->filePath(name));
    // The marker keeps a missing file apart from an empty one; with an empty result the "empty"
    // row would pass without any download.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

std::optional<Listing> TestServerEndToEnd::listing(const QString &path) const
{
    return QCoro::waitFor(ApiService::listFiles(path));
}

static QStringList namesOf(const std::optional<Listing> &listing, const char *kind)
{
    QStringList names;
    // No listing gives no names, just as an empty folder does, so a caller expecting emptiness
    // must check the listing itself first.
    const ListingRows rows = !listing   ? ListingRows()
        : qstrcmp(kind, "folders") == 0 ? listing->folders
                                        : listing->files;
    for (qsizetype row = 0; row < rows.size(); ++row)
        names.append(rows.name(row));
    return names;
}

void TestServerEndToEnd::allSixCommands()
{
    QVERIFY(QCoro::waitFor(ApiService::createFolder(QString(), QStringLiteral("Yeni Klasör"))));
    QVERIFY(QCoro::waitFor(ApiService::createFolder(QStringLiteral("Yeni Klasör"), QStringLiteral("Müzik"))));
    QCOMPARE(namesOf(listing(QString()), "folders"), QStringList{"Yeni Klasör"});

    const QByteArray content = awkwardBytes(300000);
    const QString picked = localFile(QStringLiteral("şarkı 'canlı' ❤\uFE0F.bin"), content);
    QVERIFY(QCoro::waitFor(ApiService::uploadFile(
        QStringLiteral("Yeni Klasör"), PickedFile{picked, QStringLiteral("şarkı 'canlı' ❤\uFE0F.bin")})));

    const std::optional<Listing> folder = listing(QStringLiteral("Yeni Klasör"));
    QVERIFY(folder && folder->succeeded);
    QCOMPARE(namesOf(folder, "folders"), QStringList{"Müzik"});
    QCOMPARE(namesOf(folder, "files"), QStringList{"şarkı 'canlı' ❤\uFE0F.bin"});
    // QCOMPARE is fuzzy for doubles, but only to about one part in 10^12, so one byte more or less
    // than 300000 still fails.
    QCOMPARE(folder->files.fileSize(0), double(content.size()));
    const QString storedPath = folder->files.path(0);
    QCOMPARE(storedPath, QStringLiteral("Yeni Klasör/şarkı 'canlı' ❤\uFE0F.bin"));

    QVERIFY(QCoro::waitFor(ApiService::downloadFile(storedPath, _local->filePath(QStringLiteral("indirilen.bin")))));
    QCOMPARE(readLocal(QStringLiteral("indirilen.bin")), content);

    QVERIFY(QCoro::waitFor(ApiService::renameItem(storedPath, QStringLiteral("yeni ad.bin"))));
    QCOMPARE(namesOf(listing(QStringLiteral("Yeni Klasör")), "files"), QStringList{"yeni ad.bin"});
    // Read from the store directly, to show that the rename kept the content and not just that the
    // listing changed.
    QCOMPARE(_store->readFile(QStringLiteral("Yeni Klasör/yeni ad.bin")), content);

    // The folder still holds "Müzik" and "yeni ad.bin", so this delete has to be recursive.
    QVERIFY(QCoro::waitFor(ApiService::deleteItem(QStringLiteral("Yeni Klasör"))));
    const std::optional<Listing> root = listing(QString());
    QVERIFY(root && root->succeeded);
    QVERIFY(namesOf(root, "folders").isEmpty());
    QVERIFY(namesOf(root, "files").isEmpty());
}

void TestServerEndToEnd::fileBytesRoundTripExactly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("one CR") << QByteArray("\r");
    QTest::addRow("line breaks and dashes only") << QByteArray("\r\n--\r\n\r\n--\r\n--").repeated(1000);
    // Content that looks like the end of a multipart body: a parser stopping at anything shaped
    // like a boundary would cut the file short.
    QTest::addRow("a closing boundary of another upload")
        << "\r\n--" + testBoundary + "--\r\n" + "--filemanager-upload-+_-.0123456789--\r\n";
    QTest::addRow("3 MiB of random bytes") << awkwardBytes(3 << 20);
}

void TestServerEndToEnd::fileBytesRoundTripExactly()
{
    QFETCH(QByteArray, content);
    QVERIFY(QCoro::waitFor(
        ApiService::uploadFile(QString(), PickedFile{localFile(QStringLiteral("gönderilen"), content), "veri.bin"})));
    // Checked before downloading, so that damage on the way up can't be undone unseen by matching
    // damage on the way down.
    QCOMPARE(_store->readFile(QStringLiteral("veri.bin")), content);
    QVERIFY(QCoro::waitFor(ApiService::downloadFile(QStringLiteral("veri.bin"), _local->filePath("alınan"))));
    QCOMPARE(readLocal(QStringLiteral("alınan")), content);
}

void TestServerEndToEnd::refusalsComeBackAsFailures()
{
    _store->writeFile(QStringLiteral("var.txt"), "exists");
    QVERIFY(!QCoro::waitFor(ApiService::createFolder(QString(), QStringLiteral(".."))));
    QVERIFY(!QCoro::waitFor(ApiService::createFolder(QString(), QStringLiteral("var.txt"))));
    QVERIFY(!QCoro::waitFor(ApiService::renameItem(QStringLiteral("yok.txt"), QStringLiteral("x"))));
    // The empty path is the store's root, which must not be deletable.
    QVERIFY(!QCoro::waitFor(ApiService::deleteItem(QString())));
    QVERIFY(!QCoro::waitFor(ApiService::downloadFile(QStringLiteral("yok.txt"), _local->filePath("x"))));
    QVERIFY(!QFile::exists(_local->filePath(QStringLiteral("x"))));
    QVERIFY(!QCoro::waitFor(
        ApiService::uploadFile(QStringLiteral("yok"), PickedFile{localFile(QStringLiteral("a"), "a"), "a.txt"})));
    // Past what the store reads of a refused body, it closes the connection.
    const QString large = localFile(QStringLiteral("büyük"), QByteArray(40 << 20, 'b'));
    QVERIFY(!QCoro::waitFor(ApiService::uploadFile(QStringLiteral("yok"), PickedFile{large, "büyük.bin"})));
    // Neither refused upload, the small one or the 40 MiB one, may leave a partial file behind.
    QVERIFY(_store->tempFiles().isEmpty());
    // An unknown folder's listing is the store's error answer, passed on as it is.
    // (Its "message" is checked by the store's own command tests.)
    const std::optional<Listing> missing = listing(QStringLiteral("yok"));
    QVERIFY(missing && !missing->succeeded);
    QCOMPARE(_store->readFile(QStringLiteral("var.txt")), "exists");
}

QTEST_GUILESS_MAIN(TestServerEndToEnd)
#include "tst_server_end_to_end.moc"
