#include "api_service.h"
#include "endpoint.h"
#include "folder_plan.h"
#include "folder_size.h"
#include "listing_json.h"
#include "recording_http_server.h"
#include "store_fixture.h"
#include "store_walk.h"

#include <QCoroTask>
#include <QDir>
#include <QUrlQuery>
#include <limits>
#include <QtTest>

Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

QStringList relatives(const QList<StoreTree::Item> &items)
{
    QStringList out;
    for (const StoreTree::Item &item : items)
        out.append(item.relative);
    return out;
}

QList<StoreTree::Item> foldersOf(const StoreTree &tree)
{
    QList<StoreTree::Item> items;
    for (qsizetype i = 0; i < tree.folderCount(); ++i)
        items.append(tree.folder(i));
    return items;
}

QList<StoreTree::Item> filesOf(const StoreTree &tree)
{
    QList<StoreTree::Item> items;
    for (qsizetype i = 0; i < tree.fileCount(); ++i)
        items.append(tree.file(i));
    return items;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The "path" field of a recorded listing request.
QString listedPath(const RecordedRequest &request)
{
    return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(u"path"_qs, QUrl::FullyDecoded);
}

std::optional<StoreTree> walk(StoreWalk &walker, const QString &path)
{
    return QCoro::waitFor(walker.run(path));
}

// A listing answer from entries written as JSON, so they can hold what a
// JSON library would not write (a lone surrogate, a size that isn't a number).
QByteArray listingOf(const QByteArrayList &folders, const QByteArrayList &files)
{
    return R"({"status":"success","data":{"folders":[)" + folders.join(',') + R"(],"files":[)" + files.join(',')
        + "]}}";
}

QByteArray entry(const QByteArray &name, const QByteArray &path, const QByteArray &size = {})
{
    QByteArray text = R"({"name":")" + name + R"(","path":")" + path + R"(")";
    if (!size.isEmpty())
        text += R"(,"size":)" + size;
    return text + '}';
}

const QByteArray emptyListing = listingOf({}, {});

} // namespace

class TestStoreWalk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { EndpointTesting::overrideEndpointUrl({}); }

    void walksTheStore_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<qint64>("bytes");

        QTest::addRow("root") << QString()
                              << QStringList{u"Belgeler"_qs, u"Belgeler/2024"_qs, u"Belgeler/2024/boş"_qs,
                                     u"Belgeler/boş"_qs, u"Fotoğraflar"_qs, u"Fotoğraflar/a b"_qs}
                              << QStringList{u"Belgeler/2024/rapor.txt"_qs, u"Belgeler/notlar.md"_qs,
                                     u"Fotoğraflar/a b/deniz.jpg"_qs, u"kök.txt"_qs}
                              << qint64(5 + 3 + 2000 + 2);
        QTest::addRow("folder below the root")
            << u"Belgeler"_qs << QStringList{u"2024"_qs, u"2024/boş"_qs, u"boş"_qs}
            << QStringList{u"2024/rapor.txt"_qs, u"notlar.md"_qs} << qint64(5 + 3);
        QTest::addRow("two levels down, name with a space")
            << u"Fotoğraflar/a b"_qs << QStringList{} << QStringList{u"deniz.jpg"_qs} << qint64(2000);
        QTest::addRow("empty folder") << u"Belgeler/boş"_qs << QStringList{} << QStringList{} << qint64(0);
    }

    // A nested tree with empty folders: every folder after its parent, the
    // entries' store paths as sent, relative names from the walked folder.
    void walksTheStore()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(qint64, bytes);

        StoreFixture store;
        store.writeFile(u"Belgeler/2024/rapor.txt"_qs, "12345");
        store.writeFile(u"Belgeler/notlar.md"_qs, "abc");
        store.writeFile(u"Fotoğraflar/a b/deniz.jpg"_qs, QByteArray(2000, 'x'));
        store.writeFile(u"kök.txt"_qs, "ok");
        QVERIFY(QDir(store.rootPath()).mkpath(u"Belgeler/boş"_qs));
        QVERIFY(QDir(store.rootPath()).mkpath(u"Belgeler/2024/boş"_qs));
        EndpointTesting::overrideEndpointUrl(store.endpoint());

        StoreWalk walker;
        const std::optional<StoreTree> tree = walk(walker, path);
        QVERIFY2(tree, qPrintable(walker.failure()));
        QVERIFY(walker.failure().isEmpty());

        QCOMPARE(sorted(relatives(foldersOf(*tree))), folders);
        QCOMPARE(sorted(relatives(filesOf(*tree))), files);
        QCOMPARE(tree->bytes(), bytes);

        const QString prefix = path.isEmpty() ? QString() : path + u'/';
        QStringList seen;
        for (const StoreTree::Item &item : foldersOf(*tree)) {
            const qsizetype cut = item.relative.lastIndexOf(u'/');
            if (cut > 0)
                QVERIFY2(seen.contains(item.relative.left(cut)), qPrintable(item.relative));
            seen.append(item.relative);
            QVERIFY(item.entry.isFolder);
            QCOMPARE(item.entry.path, prefix + item.relative);
            QCOMPARE(item.entry.name, item.relative.section(u'/', -1));
        }
        for (const StoreTree::Item &item : filesOf(*tree)) {
            QVERIFY(!item.entry.isFolder);
            QCOMPARE(item.entry.path, prefix + item.relative);
            QCOMPARE(item.entry.size, QFileInfo(store.rootPath() + u'/' + prefix + item.relative).size());
        }

        QCOMPARE(walker.foldersListed(), folders.size() + 1);
        QCOMPARE(walker.foldersFound(), folders.size());
        QCOMPARE(walker.filesFound(), files.size());
        QCOMPARE(walker.bytesFound(), bytes);
    }

    void failsOnAFailedListing_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addRow("server error") << ScriptedAnswer::json(R"({"status":"error","message":"x"})", 500);
        QTest::addRow("status error") << ScriptedAnswer::json(R"({"status":"error","message":"x"})");
        QTest::addRow("null") << ScriptedAnswer::json("null");
        QTest::addRow("success without data") << ScriptedAnswer::json(R"({"status":"success"})");
        QTest::addRow("cut half way") << ScriptedAnswer{200, {{"Content-Type", "application/json"}},
            listingJson(u"Belgeler/2024"_qs, {u"x"_qs}), ScriptedAnswer::Mode::CutHalfway};
        QTest::addRow("no JSON") << ScriptedAnswer::json("<html>");
    }

    // The walk fails naming the folder that could not be listed; nothing
    // below it is asked for.
    void failsOnAFailedListing()
    {
        QFETCH(ScriptedAnswer, answer);
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        server.enqueue(ScriptedAnswer::json(listingJson(QString(), {u"Belgeler"_qs})));
        server.enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs})));
        server.enqueue(answer);
        server.setDefaultAnswer(ScriptedAnswer::json(listingJson(u"Belgeler/2024/x"_qs, {})));

        StoreWalk walker;
        const std::optional<StoreTree> tree = walk(walker, QString());
        QVERIFY(!tree);
        QCOMPARE(walker.failure(), u"'Belgeler/2024' listelenemedi."_qs);
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(listedPath(server.requests().at(2)), u"Belgeler/2024"_qs);
    }

    void refusesUnusableFolderNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("failure");
        QTest::addRow("dot") << QByteArray(R"(".")") << u"'Belgeler/.' klasörüne girilemiyor: adı '.' ya da '..'."_qs;
        QTest::addRow("dot dot") << QByteArray(R"("..")")
                                 << u"'Belgeler/..' klasörüne girilemiyor: adı '.' ya da '..'."_qs;
        QTest::addRow("slash") << QByteArray(R"("a/b")") << u"'Belgeler/a/b' klasörüne girilemiyor: adında / var."_qs;
        QTest::addRow("NUL") << QByteArray(R"("a\u0000b")")
                             << u"'Belgeler/a⟨U+0000⟩b' klasörüne girilemiyor: adında NUL karakteri var."_qs;
        QTest::addRow("lone surrogate") << QByteArray(R"("a\ud800")")
                                        << u"klasörüne girilemiyor: adı geçerli UTF-8 değil."_qs;
    }

    // What the walk keeps comes back as the store sent it: a "path" other
    // than the one the entry is listed at, a name that is not valid UTF-16,
    // a name longer than a block of the tree's text.
    void keepsWhatTheStoreSent()
    {
        const QString longName = u'x' + QString(50000, u'ğ');
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        server.enqueue(ScriptedAnswer::json(listingOf({entry(R"(Ar\u015fiv)", R"(ba\u015fka/yer)")},
            {entry(R"(a\ud800.txt)", R"(z\udc00)", "5"), entry(longName.toUtf8(), longName.toUtf8(), "6"),
                entry("ok.txt", "ok.txt", "7")})));
        server.enqueue(ScriptedAnswer::json(
            listingOf({entry("alt", "alt")}, {entry(R"(i\u00e7.txt)", R"(Ar\u015fiv/i\u00e7.txt)", "8")})));
        server.enqueue(ScriptedAnswer::json(listingOf({}, {entry("son", R"(Ar\u015fiv/alt/son)")})));

        StoreWalk walker;
        const std::optional<StoreTree> tree = walk(walker, QString());
        QVERIFY2(tree, qPrintable(walker.failure()));
        QCOMPARE(listedPath(server.requests().at(1)), u"Arşiv"_qs); // where it is, not where the store says
        QCOMPARE(listedPath(server.requests().at(2)), u"Arşiv/alt"_qs);

        const auto show = [](const StoreTree::Item &item) {
            return QStringList{item.relative, item.entry.name, item.entry.path, QString::number(item.entry.size),
                item.entry.isFolder ? u"klasör"_qs : u"dosya"_qs};
        };
        QList<QStringList> folders;
        for (const StoreTree::Item &item : foldersOf(*tree))
            folders << show(item);
        QList<QStringList> files;
        for (const StoreTree::Item &item : filesOf(*tree))
            files << show(item);
        const QString surrogateName = u"a"_qs + QChar(0xd800) + u".txt"_qs;
        const QString surrogatePath = u"z"_qs + QChar(0xdc00);
        QCOMPARE(folders, (QList<QStringList>{{u"Arşiv"_qs, u"Arşiv"_qs, u"başka/yer"_qs, u"0"_qs, u"klasör"_qs},
                              {u"Arşiv/alt"_qs, u"alt"_qs, u"alt"_qs, u"0"_qs, u"klasör"_qs}}));
        QCOMPARE(files, (QList<QStringList>{{surrogateName, surrogateName, surrogatePath, u"5"_qs, u"dosya"_qs},
                            {longName, longName, longName, u"6"_qs, u"dosya"_qs},
                            {u"ok.txt"_qs, u"ok.txt"_qs, u"ok.txt"_qs, u"7"_qs, u"dosya"_qs},
                            {u"Arşiv/iç.txt"_qs, u"iç.txt"_qs, u"Arşiv/iç.txt"_qs, u"8"_qs, u"dosya"_qs},
                            {u"Arşiv/alt/son"_qs, u"son"_qs, u"Arşiv/alt/son"_qs, u"0"_qs, u"dosya"_qs}}));
    }

    void holdsLessThanItWasSent_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers"); // in the order they are asked for; then empty listings
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("listings");
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("files");

        // One listing of 30,000 files and 300 folders, each of those empty.
        QByteArrayList folders;
        for (int i = 0; i < 300; ++i)
            folders << entry(R"(klas\u00f6r-)" + QByteArray::number(i), R"(klas\u00f6r-)" + QByteArray::number(i));
        QByteArrayList files;
        for (int i = 0; i < 30000; ++i) {
            const QByteArray name = "dosya-" + QByteArray::number(i) + ".txt";
            files << entry(name, name, QByteArray::number(i));
        }
        QTest::addRow("wide") << QList<QByteArray>{listingOf(folders, files)} << QByteArray("application/json") << 301
                              << 300 << 30000;

        // 64 levels of 200-character folder names, 300 files on each, every
        // entry with a short "path": the paths built from the names would
        // grow with the depth, the answers do not.
        const QByteArray deepName(200, 'd');
        QByteArrayList level;
        for (int i = 0; i < 300; ++i)
            level << entry("dosya-" + QByteArray::number(i) + ".txt", "y", "1");
        QList<QByteArray> answers(StoreWalk::defaultMaxDepth, listingOf({entry(deepName, "x")}, level));
        answers << listingOf({}, level);
        QTest::addRow("deep") << answers << QByteArray("application/json") << 65 << 64 << 65 * 300;

        // An ISO-8859-1 answer: a byte a character, two in UTF-8.
        QByteArrayList latin1;
        for (int i = 0; i < 5000; ++i)
            latin1 << entry(QByteArray(100, '\xe9') + QByteArray::number(i), "y", "1");
        QTest::addRow("ISO-8859-1") << QList<QByteArray>{listingOf({}, latin1)}
                                    << QByteArray("application/json; charset=iso-8859-1") << 1 << 0 << 5000;
    }

    // The tree a walk keeps takes no more memory than the store's answers
    // had bytes, however wide or deep the tree: counted by the tree's own
    // accounting of what it has reserved, against the answers sent.
    void holdsLessThanItWasSent()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QByteArray, contentType);
        QFETCH(int, listings);
        QFETCH(int, folders);
        QFETCH(int, files);
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        for (const QByteArray &answer : answers)
            server.enqueue(ScriptedAnswer{200, {{"Content-Type", contentType}}, answer, {}});
        server.setDefaultAnswer(ScriptedAnswer::json(emptyListing));

        StoreWalk walker;
        const std::optional<StoreTree> tree = walk(walker, u"kök"_qs);
        QVERIFY2(tree, qPrintable(walker.failure()));
        QCOMPARE(tree->folderCount(), folders);
        QCOMPARE(tree->fileCount(), files);
        QCOMPARE(server.requests().size(), listings);
        qint64 sent = 0;
        for (int i = 0; i < listings; ++i)
            sent += i < answers.size() ? answers.at(i).size() : emptyListing.size();
        QCOMPARE(walker.heldBytes(), tree->heldBytes());
        const qint64 held = tree->heldBytes();
        qInfo("held %lld bytes for %lld sent (%.2f)", qint64(held), qint64(sent), double(held) / double(sent));
        // Beyond what it keeps: one block of each of its five kinds reserved
        // ahead at most, and the one folder path it keeps built.
        constexpr qint64 ahead = 5 * 16 * 1024 + 2 * (64 * 201);
        QVERIFY2(held <= sent + ahead, qPrintable(u"%1 > %2"_qs.arg(held).arg(sent)));
        // The last entry still comes back whole.
        const StoreTree::Item last = tree->file(files - 1);
        QCOMPARE(last.relative, folders == 64 ? (QString(200, u'd') + u'/').repeated(64) + u"dosya-299.txt"_qs
                : folders == 0            ? QString(100, QChar(0xe9)) + u"4999"_qs
                                          : u"dosya-29999.txt"_qs);
    }

    void sumsSaturate_data()
    {
        QTest::addColumn<QByteArrayList>("sizes");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        const QString mostText = u"9.223.372.036.854.775.807 bayt (9007199254740992.00 KB)"_qs;
        QTest::addRow("two files of nearly 2^63 bytes")
            << QByteArrayList{"9223372036854775000", "9223372036854775000"} << most
            << u"0 klasör, 2 dosya, "_qs + mostText;
        QTest::addRow("1024 files of 2^53") << QByteArrayList(1024, "9007199254740992") << most
                                            << u"0 klasör, 1.024 dosya, "_qs + mostText;
        QTest::addRow("past 2^63 alone") << QByteArrayList{"1e300", "5"} << most
                                         << u"0 klasör, 2 dosya, "_qs + mostText;
        QTest::addRow("negative sizes") << QByteArrayList{"-5", "7", "-9223372036854775808", "-1e300"} << qint64(7)
                                        << u"0 klasör, 4 dosya, 7 bayt (0.01 KB)"_qs;
        QTest::addRow("sizes that aren't numbers") << QByteArrayList{R"("12")", "null", "true", "3.9"} << qint64(3)
                                                   << u"0 klasör, 4 dosya, 3 bayt (0.00 KB)"_qs;
    }

    // Each size counts as 0...INT64_MAX and the sum stops there: the walk's,
    // the properties' text and a folder download's plan alike.
    void sumsSaturate()
    {
        QFETCH(QByteArrayList, sizes);
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QByteArrayList files;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            files << entry("f" + QByteArray::number(i), "f" + QByteArray::number(i), sizes.at(i));
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        server.setDefaultAnswer(ScriptedAnswer::json(listingOf({}, files)));

        StoreWalk walker;
        const std::optional<StoreTree> tree = walk(walker, QString());
        QVERIFY2(tree, qPrintable(walker.failure()));
        QCOMPARE(tree->fileCount(), sizes.size());
        QCOMPARE(tree->bytes(), bytes);
        QCOMPARE(walker.bytesFound(), bytes);

        FolderPlan plan;
        for (qsizetype i = 0; i < tree->fileCount(); ++i) {
            const StoreTree::Item item = tree->file(i);
            QVERIFY(item.entry.size >= 0);
            plan.files.append({item.entry.path, item.relative, item.entry.size, false, {}});
        }
        QCOMPARE(plan.bytes(), bytes);

        FolderSizeCounter counter;
        counter.start(QString());
        QTRY_VERIFY(counter.done());
        QCOMPARE(counter.text(), text);
    }

    // A folder the store names in a way that can't be one folder's entry is
    // neither listed nor left out without a word.
    void refusesUnusableFolderNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, failure);
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        server.enqueue(ScriptedAnswer::json(listingJson(QString(), {u"Belgeler"_qs})));
        server.enqueue(ScriptedAnswer::json(R"({"status":"success","data":{"folders":[{"name":)" + name
            + R"(,"path":"Belgeler/x"}],"files":[]}})"));
        server.setDefaultAnswer(ScriptedAnswer::json(listingJson(u"z"_qs, {})));

        StoreWalk walker;
        QVERIFY(!walk(walker, QString()));
        QVERIFY2(walker.failure().endsWith(failure), qPrintable(walker.failure()));
        QCOMPARE(server.requests().size(), 2);
    }

    // A store that always answers with one more folder: the walk stops at
    // the bound, having listed exactly the levels it allows.
    void boundsTheDepth()
    {
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        server.setDefaultAnswer(ScriptedAnswer::json(listingJson(u"a"_qs, {u"a"_qs})));

        StoreWalk walker;
        QVERIFY(!walk(walker, u"kök"_qs));
        QCOMPARE(walker.failure(), u"'kök' içinde 64 düzeyden derin klasörler var."_qs);
        QCOMPARE(server.requests().size(), StoreWalk::defaultMaxDepth + 1);
        QCOMPARE(listedPath(server.requests().last()), u"kök"_qs + u"/a"_qs.repeated(StoreWalk::defaultMaxDepth));
        QCOMPARE(walker.foldersFound(), StoreWalk::defaultMaxDepth);
    }

    // Entries are counted across listings; the walk fails at the bound.
    void boundsTheEntries()
    {
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        server.setDefaultAnswer(ScriptedAnswer::json(
            listingJson(u"a"_qs, {u"a"_qs, u"b"_qs}, {{u"1"_qs, 1}, {u"2"_qs, 2}, {u"3"_qs, 3}})));

        StoreWalk walker;
        walker.setLimits(64, 100);
        QVERIFY(!walk(walker, QString()));
        QCOMPARE(walker.failure(), u"'Ana Dizin' içinde 100 öğeden fazlası var."_qs);
        QVERIFY(walker.foldersFound() + walker.filesFound() <= 100);
        QCOMPARE(walker.foldersListed(), 20); // 20 listings of 5 fill it
        QVERIFY(server.requests().size() <= 21 + 2);
    }

    // At most three listings are on the wire; cancel ends the walk at once,
    // and what is still on the wire is dropped without starting more.
    // A folder download's plan of a walked tree: files keep only their place
    // in it and get their paths back unchanged; a folder whose name can't be
    // used leaves out all below it; deep, long names made up by a hostile
    // store are refused before their paths cost more than the tree holds.
    void downloadPlanOfATree()
    {
        auto tree = std::make_shared<StoreTree>(u"Arşiv"_qs);
        QVERIFY(tree->addFolder(-1, u"Arşiv"_qs, u"alt"_qs, u"Arşiv/alt"_qs));
        QVERIFY(tree->addFolder(-1, u"Arşiv"_qs, u"CON"_qs, u"Arşiv/CON"_qs));
        QVERIFY(tree->addFolder(1, u"Arşiv/CON"_qs, u"iç"_qs, u"Arşiv/CON/iç"_qs));
        QVERIFY(tree->addFile(-1, u"Arşiv"_qs, u"a.txt"_qs, u"Arşiv/a.txt"_qs, 1));
        QVERIFY(tree->addFile(0, u"Arşiv/alt"_qs, u"b.txt"_qs, u"elsewhere/b.txt"_qs, 2));
        QVERIFY(tree->addFile(2, u"Arşiv/CON/iç"_qs, u"c.txt"_qs, u"Arşiv/CON/iç/c.txt"_qs, 3));
        FolderPlan plan;
        QVERIFY(plan.addStoreTree(u"Arşiv"_qs, tree, [](const QString &name) { return name != u"CON"_qs; }));
        QStringList folders;
        for (const FolderPlan::Folder &folder : std::as_const(plan.folders))
            folders << folder.relative;
        QCOMPARE(folders, (QStringList{u"Arşiv"_qs, u"Arşiv/alt"_qs}));
        QStringList files;
        for (const FolderPlan::File &file : std::as_const(plan.files)) {
            QVERIFY(file.relative.isEmpty() && file.source.isEmpty()); // built when asked for
            files << plan.relativeOf(file) + u" ← "_qs + plan.sourceOf(file);
        }
        QCOMPARE(files, (QStringList{u"Arşiv/a.txt ← Arşiv/a.txt"_qs, u"Arşiv/alt/b.txt ← elsewhere/b.txt"_qs}));
        QCOMPARE(plan.unusableCount, 1); // CON; what is below it is left out unnamed
        QCOMPARE(plan.bytes(), 3);

        // 63 levels of 250-character names, 40 folders a level listed with short paths.
        auto deep = std::make_shared<StoreTree>(u"x"_qs);
        qsizetype parent = -1;
        QString parentPath = u"x"_qs;
        for (int level = 0; level < 63 && deep->folderCount() < 2600; ++level) {
            qsizetype next = -1;
            for (int i = 0; i < 40; ++i) {
                const QString name = QString(248, QLatin1Char('a' + level % 26)) + u"%1"_qs.arg(i, 2, 10, QLatin1Char('0'));
                QVERIFY(deep->addFolder(parent, parentPath, name, u"p"_qs));
                if (i == 0)
                    next = deep->folderCount() - 1;
            }
            parentPath += u"/"_qs + QString(248, QLatin1Char('a' + level % 26)) + u"00"_qs;
            parent = next;
        }
        FolderPlan refused;
        QVERIFY(!refused.addStoreTree(u"x"_qs, deep, [](const QString &) { return true; }));
        QVERIFY(refused.folderPathBytes <= 3 * refused.treeBytes + (qint64(4) << 20) + 64 * 1024);
    }

    void cancelsMidWalk_data()
    {
        QTest::addColumn<bool>("deleteIt");
        QTest::addRow("cancel") << false;
        QTest::addRow("delete the walk") << true;
    }

    void cancelsMidWalk()
    {
        QFETCH(bool, deleteIt);
        RecordingHttpServer server;
        EndpointTesting::overrideEndpointUrl(server.endpoint());
        server.enqueue(ScriptedAnswer::json(
            listingJson(QString(), {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs}, {{u"f"_qs, 7}})));
        ScriptedAnswer hold;
        hold.mode = ScriptedAnswer::Mode::NeverAnswer;
        server.setDefaultAnswer(hold);

        auto *walker = new StoreWalk;
        QPointer<StoreWalk> guard(walker);
        QCoro::Task<std::optional<StoreTree>> task = walker->run(QString());
        QTRY_COMPARE(server.heldCount(), 3);
        QCOMPARE(walker->foldersListed(), 1);
        QCOMPARE(walker->filesFound(), 1);
        QCOMPARE(walker->bytesFound(), 7);

        if (deleteIt) {
            delete walker;
            QVERIFY(task.isReady());
        } else {
            walker->cancel();
            QVERIFY(walker->isCancelled());
        }
        QVERIFY(!QCoro::waitFor(std::move(task)));
        if (guard) {
            QVERIFY(guard->failure().isEmpty());
        }

        const ScriptedAnswer more = ScriptedAnswer::json(listingJson(u"a"_qs, {u"x"_qs}));
        for (int i = server.heldCount() - 1; i >= 0; --i)
            server.answerHeld(i, more);
        QTRY_COMPARE(server.closedConnectionCount(), 4);
        // One more listing of our own: a walk that went on would have asked first.
        server.setDefaultAnswer(more);
        QVERIFY(QCoro::waitFor(ApiService::listFiles(u"own"_qs)));
        QCOMPARE(server.requests().size(), 5);
        QCOMPARE(listedPath(server.requests().last()), u"own"_qs);
        delete guard.data();
    }
};

QTEST_GUILESS_MAIN(TestStoreWalk)
#include "tst_store_walk.moc"
