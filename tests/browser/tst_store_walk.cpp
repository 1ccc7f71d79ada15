#include "api_service.h"
#include "endpoint.h"
#include "listing_json.h"
#include "recording_http_server.h"
#include "store_fixture.h"
#include "store_walk.h"

#include <QCoroTask>
#include <QDir>
#include <QUrlQuery>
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
