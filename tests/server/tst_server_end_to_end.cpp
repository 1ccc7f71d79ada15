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
    QJsonObject listing(const QString &path) const;

    std::unique_ptr<StoreFixture> _store;
    std::unique_ptr<QTemporaryDir> _local;
};

void TestServerEndToEnd::init()
{
    _store = std::make_unique<StoreFixture>();
    _local = std::make_unique<QTemporaryDir>();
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
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("can't write %s", qPrintable(path));
    return path;
}

QByteArray TestServerEndToEnd::readLocal(const QString &name) const
{
    QFile file(_local->filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QJsonObject TestServerEndToEnd::listing(const QString &path) const
{
    const std::optional<QJsonObject> answer = QCoro::waitFor(ApiService::listFiles(path));
    return answer.value_or(QJsonObject());
}

static QStringList namesOf(const QJsonObject &listing, const char *kind)
{
    QStringList names;
    for (const auto &entry : listing[QLatin1String("data")][QLatin1String(kind)].toArray())
        names.append(entry[QLatin1String("name")].toString());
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

    const QJsonObject folder = listing(QStringLiteral("Yeni Klasör"));
    QCOMPARE(folder[QLatin1String("status")].toString(), QStringLiteral("success"));
    QCOMPARE(namesOf(folder, "folders"), QStringList{"Müzik"});
    QCOMPARE(namesOf(folder, "files"), QStringList{"şarkı 'canlı' ❤\uFE0F.bin"});
    const QJsonObject file = folder[QLatin1String("data")][QLatin1String("files")][0].toObject();
    QCOMPARE(file[QLatin1String("size")].toInteger(), content.size());
    const QString storedPath = file[QLatin1String("path")].toString();
    QCOMPARE(storedPath, QStringLiteral("Yeni Klasör/şarkı 'canlı' ❤\uFE0F.bin"));

    QVERIFY(QCoro::waitFor(ApiService::downloadFile(storedPath, _local->filePath(QStringLiteral("indirilen.bin")))));
    QCOMPARE(readLocal(QStringLiteral("indirilen.bin")), content);

    QVERIFY(QCoro::waitFor(ApiService::renameItem(storedPath, QStringLiteral("yeni ad.bin"))));
    QCOMPARE(namesOf(listing(QStringLiteral("Yeni Klasör")), "files"), QStringList{"yeni ad.bin"});
    QCOMPARE(_store->readFile(QStringLiteral("Yeni Klasör/yeni ad.bin")), content);

    QVERIFY(QCoro::waitFor(ApiService::deleteItem(QStringLiteral("Yeni Klasör"))));
    const QJsonObject root = listing(QString());
    QCOMPARE(root[QLatin1String("status")].toString(), QStringLiteral("success"));
    QVERIFY(namesOf(root, "folders").isEmpty());
    QVERIFY(namesOf(root, "files").isEmpty());
}

void TestServerEndToEnd::fileBytesRoundTripExactly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("one CR") << QByteArray("\r");
    QTest::addRow("line breaks and dashes only") << QByteArray("\r\n--\r\n\r\n--\r\n--").repeated(1000);
    QTest::addRow("a closing boundary of another upload")
        << "\r\n--" + testBoundary + "--\r\n" + "--filemanager-upload-+_-.0123456789--\r\n";
    QTest::addRow("3 MiB of random bytes") << awkwardBytes(3 << 20);
}

void TestServerEndToEnd::fileBytesRoundTripExactly()
{
    QFETCH(QByteArray, content);
    QVERIFY(QCoro::waitFor(
        ApiService::uploadFile(QString(), PickedFile{localFile(QStringLiteral("gönderilen"), content), "veri.bin"})));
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
    QVERIFY(!QCoro::waitFor(ApiService::deleteItem(QString())));
    QVERIFY(!QCoro::waitFor(ApiService::downloadFile(QStringLiteral("yok.txt"), _local->filePath("x"))));
    QVERIFY(!QFile::exists(_local->filePath(QStringLiteral("x"))));
    QVERIFY(!QCoro::waitFor(
        ApiService::uploadFile(QStringLiteral("yok"), PickedFile{localFile(QStringLiteral("a"), "a"), "a.txt"})));
    // Past what the store reads of a refused body, it closes the connection.
    const QString large = localFile(QStringLiteral("büyük"), QByteArray(40 << 20, 'b'));
    QVERIFY(!QCoro::waitFor(ApiService::uploadFile(QStringLiteral("yok"), PickedFile{large, "büyük.bin"})));
    QVERIFY(_store->tempFiles().isEmpty());
    // An unknown folder's listing is the store's error answer, passed on as it is.
    const QJsonObject missing = listing(QStringLiteral("yok"));
    QCOMPARE(missing[QLatin1String("status")].toString(), QStringLiteral("error"));
    QVERIFY(!missing[QLatin1String("message")].toString().isEmpty());
    QCOMPARE(_store->readFile(QStringLiteral("var.txt")), "exists");
}

QTEST_GUILESS_MAIN(TestServerEndToEnd)
#include "tst_server_end_to_end.moc"
