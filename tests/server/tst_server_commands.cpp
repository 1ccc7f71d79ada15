// The store's commands over HTTP, name by name and answer by answer.

#include "name_rule_cases.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Sends form posts and uploads to a store and compares the HTTP status, the content of the answer
// and what is then on the disk. Qt Test runs init() and cleanup() around each data row, so a row
// gets a store of its own and the tests need no order among them. Commands go out through
// command(), or as ready-made bodies through postForm(), and uploads through postUpload(). Tests
// of refusals take a snapshot before the request and compare it afterwards, so a command that
// answers with an error but still changes the disk fails.
class TestServerCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { _store = std::make_unique<StoreFixture>(); }
    void cleanup() { _store.reset(); }

    void listsFoldersThenFilesSortedByName_data();
    void listsFoldersThenFilesSortedByName();
    void sixCommandsKeepNamesIntact_data();
    void sixCommandsKeepNamesIntact();
    void renameNeverOverwrites_data();
    void renameNeverOverwrites();
    void deleteRemovesAFolderWithEverythingInIt();
    void deleteTakesATreeOfAnyDepth();
    void newNamesFollowTheSharedRule_data();
    void newNamesFollowTheSharedRule();
    void refusalsAreErrorAnswers_data();
    void refusalsAreErrorAnswers();

private:
    // Callers pass names as plain text: formBody() makes the request body, so an ampersand or a
    // plus sign in a value must come out of it encoded.
    HttpAnswer command(const QList<QPair<QString, QString>> &fields)
    {
        return postForm(_store->endpoint(), formBody(fields));
    }

    std::unique_ptr<StoreFixture> _store;
};

// Keeps the order of the entries, so a comparison with a list also checks the sorting. An entry
// without the member adds an empty string instead of being skipped, which makes the comparison
// fail.
static QStringList names(const QJsonArray &entries, const char *member = "name")
{
    QStringList list;
    for (const auto &entry : entries)
        list.append(entry.toObject().value(QLatin1String(member)).toString());
    return list;
}

void TestServerCommands::listsFoldersThenFilesSortedByName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addRow("root") << QString();
    QTest::addRow("non-ASCII folder") << QStringLiteral("Müzik/Çalma listesi");
}

void TestServerCommands::listsFoldersThenFilesSortedByName()
{
    QFETCH(QString, folder);
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    for (const QString &name : {QStringLiteral("b"), QStringLiteral("Ça"), QStringLiteral("A")})
        QVERIFY(QDir().mkpath(_store->rootPath() + QLatin1Char('/') + prefix + name));
    _store->writeFile(prefix + QStringLiteral("z.txt"), "zzz");
    _store->writeFile(prefix + QStringLiteral("é.txt"), "");
    _store->writeFile(prefix + QStringLiteral("a.txt"), QByteArray(70000, 'a'));
    // Left out: an upload in progress. Listed: a name the store would not
    // give, and one that only looks like its temporary files.
    _store->writeFile(prefix + QStringLiteral(".upload-0123456789abcdef.part"), "partial");
    _store->writeFile(prefix + QStringLiteral("C:drive"), "x");
    _store->writeFile(prefix + QStringLiteral(".upload-draft.part"), "draft");

    const HttpAnswer answer = command({{"action", "list"}, {"path", folder}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, "application/json; charset=utf-8");
    QVERIFY(answer.isSuccess());
    const QJsonArray folders = answer.entries("folders");
    const QJsonArray files = answer.entries("files");

    // Byte order of UTF-8: upper case, lower case, then non-ASCII.
    QCOMPARE(names(folders), (QStringList{"A", "b", "Ça"}));
    // The first bytes decide here: 0x2E for the dot, 0x43 for C, 0x61 for a, 0x7A for z and 0xC3
    // for the start of é. A dictionary's order would put é before z.
    QCOMPARE(names(files), (QStringList{".upload-draft.part", "C:drive", "a.txt", "z.txt", "é.txt"}));
    // The paths count from the store's root, not from the listed folder, so a client can send one
    // back as it is.
    QCOMPARE(names(folders, "path"), (QStringList{prefix + "A", prefix + "b", prefix + "Ça"}));
    QCOMPARE(names(files, "path"),
        (QStringList{
            prefix + ".upload-draft.part", prefix + "C:drive", prefix + "a.txt", prefix + "z.txt", prefix + "é.txt"}));
    QVERIFY(!folders.first().toObject().contains(QLatin1String("size")));
    // toInteger() gives 0 for a value that is not a number, so the type is checked by itself: a
    // size sent as a string would otherwise look like an empty file.
    QVERIFY(files[2].toObject().value(QLatin1String("size")).isDouble());
    QCOMPARE(files[2].toObject().value(QLatin1String("size")).toInteger(), 70000);
    QCOMPARE(files[3].toObject().value(QLatin1String("size")).toInteger(), 3);
    QCOMPARE(files[4].toObject().value(QLatin1String("size")).toInteger(), 0);
}

void TestServerCommands::sixCommandsKeepNamesIntact_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("ASCII") << QStringLiteral("Belgeler");
    QTest::addRow("Turkish letters and a space") << QStringLiteral("Yeni Klasör");
    QTest::addRow("u with diaeresis") << QStringLiteral("Müzik");
    // These characters mean something in a form body. Decoded twice, %41 would become A and the
    // plus sign a space; left unencoded, the ampersand would end the field.
    QTest::addRow("plus, percent and ampersand") << QStringLiteral("a+b %41 & c=d");
    QTest::addRow("quote and emoji") << QStringLiteral("say 'hi' 🎵");
    // The joiner U+200D is accepted here between emoji, and U+FE0F after a heart. A rule that
    // refused these characters everywhere would break this row.
    QTest::addRow("emoji sequences") << QStringLiteral("👨\u200D👩\u200D👧 ❤\uFE0F");
}

// Takes one name through a folder's whole life, and each step uses what the step before left, so
// the order matters. The disk is read directly in between, so that two matching mistakes in
// encoding and decoding cannot hide each other.
void TestServerCommands::sixCommandsKeepNamesIntact()
{
    QFETCH(QString, name);
    QVERIFY(command({{"action", "create_folder"}, {"path", ""}, {"folder_name", name}}).isSuccess());
    QVERIFY(QFileInfo(_store->rootPath() + QLatin1Char('/') + name).isDir());

    const HttpAnswer root = command({{"action", "list"}, {"path", ""}});
    const QJsonArray folders = root.entries("folders");
    QCOMPARE(names(folders), QStringList{name});
    QCOMPARE(names(folders, "path"), QStringList{name});

    const QString fileName = name + QStringLiteral(".bin");
    const QByteArray content = awkwardBytes(100000);
    const HttpAnswer upload = postUpload(_store->endpoint(), name, fileName.toUtf8(), content);
    QCOMPARE(upload.status, 200);
    QCOMPARE(_store->readFile(name + QLatin1Char('/') + fileName), content);

    const HttpAnswer inside = command({{"action", "list"}, {"path", name}});
    const QJsonArray files = inside.entries("files");
    QCOMPARE(names(files), QStringList{fileName});
    QCOMPARE(files[0]["size"].toInteger(), content.size());

    const QString filePath = files[0]["path"].toString();
    QCOMPARE(filePath, name + QLatin1Char('/') + fileName);
    const HttpAnswer download = command({{"action", "download"}, {"path", filePath}});
    QCOMPARE(download.status, 200);
    QCOMPARE(download.contentType, "application/octet-stream");
    QCOMPARE(download.contentLength, content.size());
    QCOMPARE(download.body, content);

    const QString newName = QStringLiteral("2 ") + fileName;
    QVERIFY(command({{"action", "rename"}, {"path", filePath}, {"new_name", newName}}).isSuccess());
    QVERIFY(!_store->exists(filePath));
    QCOMPARE(_store->readFile(name + QLatin1Char('/') + newName), content);

    QVERIFY(command({{"action", "delete"}, {"path", name}}).isSuccess());
    QVERIFY(!_store->exists(name));
    QVERIFY(command({{"action", "list"}, {"path", ""}}).entries("folders").isEmpty());
}

void TestServerCommands::renameNeverOverwrites_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("existing");
    QTest::addRow("file onto file") << QStringLiteral("a.txt") << QStringLiteral("b.txt");
    QTest::addRow("file onto folder") << QStringLiteral("a.txt") << QStringLiteral("empty");
    // rename(2) would silently replace an empty folder.
    QTest::addRow("folder onto empty folder") << QStringLiteral("full") << QStringLiteral("empty");
    QTest::addRow("folder onto file") << QStringLiteral("full") << QStringLiteral("b.txt");
    // rename(2) reports success when both names are the same file; the store answers 409 here as
    // for other taken names.
    QTest::addRow("same name") << QStringLiteral("a.txt") << QStringLiteral("a.txt");
}

void TestServerCommands::renameNeverOverwrites()
{
    QFETCH(QString, source);
    QFETCH(QString, existing);
    _store->writeFile(QStringLiteral("a.txt"), "a");
    _store->writeFile(QStringLiteral("b.txt"), "b");
    _store->writeFile(QStringLiteral("full/inner.txt"), "inner");
    QVERIFY(QDir(_store->rootPath()).mkpath(QStringLiteral("empty")));
    const auto before = snapshot(_store->rootPath());

    const HttpAnswer answer = command({{"action", "rename"}, {"path", source}, {"new_name", existing}});
    QCOMPARE(answer.status, 409);
    QVERIFY(answer.isError());
    QVERIFY(!answer.json()["message"].toString().isEmpty());
    QCOMPARE(snapshot(_store->rootPath()), before);
}

void TestServerCommands::deleteRemovesAFolderWithEverythingInIt()
{
    _store->writeFile(QStringLiteral("Arşiv/2023/rapor.pdf"), "pdf");
    _store->writeFile(QStringLiteral("Arşiv/2023/boş/.hidden"), "");
    _store->writeFile(QStringLiteral("Arşiv/not.txt"), "note");
    // Shares its first letters with the deleted folder, so a delete that matched paths by prefix
    // without the slash would take it too.
    _store->writeFile(QStringLiteral("Arşivler/kalır.txt"), "stays");

    QVERIFY(command({{"action", "delete"}, {"path", "Arşiv"}}).isSuccess());
    QVERIFY(!_store->exists(QStringLiteral("Arşiv")));
    QCOMPARE(_store->readFile(QStringLiteral("Arşivler/kalır.txt")), "stays");
}

void TestServerCommands::deleteTakesATreeOfAnyDepth()
{
    // As deep as create_folder goes: each level is one more name in a path
    // of at most 4096 bytes.
    QString path = QStringLiteral("deep");
    QVERIFY(command({{"action", "create_folder"}, {"path", ""}, {"folder_name", path}}).isSuccess());
    int depth = 1;
    // Starts at 4 characters and adds 2 per level, so it stops at exactly 4096 after 2046 rounds,
    // with depth at 2047. The names are ASCII, which makes size() in UTF-16 units equal to the
    // bytes.
    while (path.size() + 2 <= 4096) {
        QVERIFY(command({{"action", "create_folder"}, {"path", path}, {"folder_name", "d"}}).isSuccess());
        path += QStringLiteral("/d");
        ++depth;
    }
    QVERIFY(depth >= 1500);
    // Deeper still on the disk, with a file at the bottom and links on the way.
    int at = ::open((_store->rootPath() + QStringLiteral("/deep")).toStdString().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 1; i < depth && at >= 0; ++i) {
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
    }
    QVERIFY(at >= 0);
    // Adds 1000 levels to the 2047, giving 3047, with ten links at rounds 0, 100 and so on up to
    // 900. Four steps up from such a link is still within the tree, where no outside exists, so
    // the links dangle and must be removed without their target.
    for (int i = 0; i < 1000; ++i) {
        QCOMPARE(::mkdirat(at, "e", 0700), 0);
        if (i % 100 == 0)
            QCOMPARE(::symlinkat("../../../../outside", at, "out"), 0);
        const int next = ::openat(at, "e", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
        QVERIFY(at >= 0);
    }
    const int file = ::openat(at, "bottom.txt", O_WRONLY | O_CREAT, 0600);
    QVERIFY(file >= 0);
    ::close(file);
    ::close(at);
    _store->writeFile(QStringLiteral("deepkeep.txt"), "stays");
    const auto outsideBefore = snapshot(_store->outsidePath());

    // Fewer descriptors than levels, as under the usual limit of 1024.
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit usual = limit;
    // 512 is far below the 3047 levels, so a delete that kept a descriptor open for each of them
    // would run out. min() keeps a lower existing limit, and rlim_max is left alone so the old
    // value can be set again. The limit is this process's own and binds the store's code only as
    // far as that runs here.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 512);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const HttpAnswer deleted = command({{"action", "delete"}, {"path", "deep"}});
    // Put back before the answer is judged: a failing QVERIFY2 returns at once and would leave the
    // low limit to the tests that follow.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    QVERIFY2(deleted.isSuccess(), deleted.body.constData());
    QVERIFY(!_store->exists(QStringLiteral("deep")));
    QCOMPARE(_store->readFile(QStringLiteral("deepkeep.txt")), "stays");
    QCOMPARE(snapshot(_store->outsidePath()), outsideBefore);
}

void TestServerCommands::newNamesFollowTheSharedRule_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("allowed");
    // The names stay bytes, so a case may hold a NUL or invalid UTF-8; fromStdString() copies by
    // length and does not stop at a NUL. With %s, a percent sign in the label is not read as a
    // format.
    for (const NameRuleCase &row : nameRuleCases)
        QTest::addRow("%s", row.label) << QByteArray::fromStdString(row.name) << row.store();
}

void TestServerCommands::newNamesFollowTheSharedRule()
{
    // Windows' rules on every system: the store's clients are Windows programs.
    QFETCH(QByteArray, name);
    QFETCH(bool, allowed);
    // One folder for each way to give a name. In a shared folder the second command would meet the
    // first one's entry and be refused as a duplicate, which would look like a breach of the name
    // rule.
    QVERIFY(QDir().mkpath(_store->rootPath() + QStringLiteral("/made")));
    QVERIFY(QDir().mkpath(_store->rootPath() + QStringLiteral("/uploaded")));
    _store->writeFile(QStringLiteral("renamed/file.txt"), "content");
    const auto before = snapshot(_store->rootPath());
    const QByteArray encoded = name.toPercentEncoding();

    const HttpAnswer created = postForm(_store->endpoint(), "action=create_folder&path=made&folder_name=" + encoded);
    QVERIFY2(created.isSuccess() == allowed, created.body.constData());
    const HttpAnswer renamed
        = postForm(_store->endpoint(), "action=rename&path=renamed%2Ffile.txt&new_name=" + encoded);
    QVERIFY2(renamed.isSuccess() == allowed, renamed.body.constData());
    const HttpAnswer uploaded = postUpload(_store->endpoint(), QStringLiteral("uploaded"), name, "upload");
    QVERIFY2(uploaded.isSuccess() == allowed, uploaded.body.constData());
    if (!allowed) {
        QCOMPARE(created.status, 400);
        QCOMPARE(renamed.status, 400);
        QCOMPARE(snapshot(_store->rootPath()), before);
        return;
    }
    const QString stored = QString::fromUtf8(name);
    QVERIFY(QFileInfo(_store->rootPath() + QStringLiteral("/made/") + stored).isDir());
    QCOMPARE(_store->readFile(QStringLiteral("renamed/") + stored), "content");
    QCOMPARE(_store->readFile(QStringLiteral("uploaded/") + stored), "upload");
}

void TestServerCommands::refusalsAreErrorAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addRow("list a missing folder") << QByteArray("action=list&path=nothere") << 404;
    QTest::addRow("list a file") << QByteArray("action=list&path=file.txt") << 400;
    QTest::addRow("create in a missing folder") << QByteArray("action=create_folder&path=nothere&folder_name=x") << 404;
    QTest::addRow("create an existing folder") << QByteArray("action=create_folder&path=&folder_name=dir") << 409;
    QTest::addRow("create over a file") << QByteArray("action=create_folder&path=&folder_name=file.txt") << 409;
    QTest::addRow("rename a missing entry") << QByteArray("action=rename&path=nothere&new_name=x") << 404;
    // An empty path names the root. list and create_folder take it, while rename, delete and
    // download answer 400.
    QTest::addRow("rename the root") << QByteArray("action=rename&path=&new_name=x") << 400;
    QTest::addRow("delete a missing entry") << QByteArray("action=delete&path=dir/nothere") << 404;
    QTest::addRow("delete the root") << QByteArray("action=delete&path=") << 400;
    QTest::addRow("download a missing file") << QByteArray("action=download&path=nothere") << 404;
    QTest::addRow("download a folder") << QByteArray("action=download&path=dir") << 400;
    QTest::addRow("download the root") << QByteArray("action=download&path=") << 400;
}

void TestServerCommands::refusalsAreErrorAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    _store->writeFile(QStringLiteral("file.txt"), "content");
    _store->writeFile(QStringLiteral("dir/inner.txt"), "inner");
    const auto before = snapshot(_store->basePath());

    const HttpAnswer answer = postForm(_store->endpoint(), body);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.contentType, "application/json; charset=utf-8");
    QVERIFY(answer.isError());
    QVERIFY(!answer.json()["message"].toString().isEmpty());
    QCOMPARE(snapshot(_store->basePath()), before);
}

QTEST_GUILESS_MAIN(TestServerCommands)
#include "tst_server_commands.moc"
