/*
 * Selects everything in the window by keyboard, confirms the deletion and compares the summary,
 * the store's log and the rows left over. init() fills a new store and sets the endpoint before a
 * window exists, and cleanup() undoes this in the opposite order. The single test runs once per
 * data row, and the rows differ in what has vanished from disk before the confirming click. The
 * store's log tells how many delete and list requests really arrived.
 */
#include "endpoint.h"
#include "store_fixture.h"
#include "view_harness.h"

#include <QDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

/// Deleting several selected items through the real window against the
/// companion store: one question, one delete request an item, one summary,
/// and one reload when anything went.
class TestBulkDelete : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void deleteSelection_data();
    void deleteSelection();

private:
    /// The store's log lines of `action`, as their quoted paths.
    QStringList logged(const QString &action) const;

    // Members are destroyed in reverse order, so the view declared after the store also goes
    // before it, as in cleanup().
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<ViewHarness> m_view;
};

void TestBulkDelete::init()
{
    m_store = std::make_unique<StoreFixture>();
    EndpointTesting::overrideEndpointUrl(m_store->endpoint());
    // The nested file makes Belgeler a folder with content, so deleting it has to take a whole
    // tree along.
    m_store->writeFile(u"Belgeler/iç/not.txt"_qs, "iç");
    m_store->writeFile(u"a.txt"_qs, "a");
    m_store->writeFile(u"b.txt"_qs, "bb");
    m_store->writeFile(u"c.txt"_qs, "ccc");
}

void TestBulkDelete::cleanup()
{
    // The window goes first because it talks to the store, which must outlive it.
    m_view.reset();
    EndpointTesting::overrideEndpointUrl({});
    m_store.reset();
}

QStringList TestBulkDelete::logged(const QString &action) const
{
    QStringList paths;
    for (const QString &line : m_store->logLines()) {
        // Field 1 is the action and field 2 the path, still in its quotes. A path with a space
        // would be cut at the space, so the names used here have none.
        const QStringList fields = line.split(u' ');
        if (fields.size() > 2 && fields.at(1) == action)
            paths << fields.at(2);
    }
    return paths;
}

void TestBulkDelete::deleteSelection_data()
{
    QTest::addColumn<QStringList>("goneFirst"); // removed behind the client's back before the yes
    QTest::addColumn<QString>("summary");
    QTest::addRow("all go") << QStringList{} << u"4 öğe silindi."_qs;
    // An item that is already gone is still asked for and counts as failed: 4 selected, 1 missing,
    // 3 deleted.
    QTest::addRow("one fails") << QStringList{u"b.txt"_qs} << u"3 öğe silindi, 1 öğe silinemedi."_qs;
    QTest::addRow("all fail: no reload") << QStringList{u"Belgeler"_qs, u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs}
                                        << u"0 öğe silindi, 4 öğe silinemedi."_qs;
}

void TestBulkDelete::deleteSelection()
{
    QFETCH(QStringList, goneFirst);
    QFETCH(QString, summary);
    m_view = std::make_unique<ViewHarness>();
    FileManagerScreenState *state = m_view->state();
    // The spy is set up before the first list arrives, so the final count of one message also
    // covers the loading.
    QSignalSpy messages(state, &FileManagerScreenState::statusMessage);
    QSignalSpy loaded(state, &FileManagerScreenState::listingChanged);
    QTRY_COMPARE(m_view->rowTitles(), (QStringList{u"Belgeler"_qs, u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs}));
    m_view->window()->requestActivate();
    // Key presses reach the window's shortcuts only while it is active.
    QVERIFY(QTest::qWaitForWindowActive(m_view->window()));

    QTest::keyClick(m_view->window(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(state->entries()->selectedCount(), 4);
    QTest::keyClick(m_view->window(), Qt::Key_Delete);
    QObject *dialog = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"promptDialog"_qs);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(m_view->text(u"promptMessage"_qs),
        u"DİKKAT! Seçilen klasörün içindeki tüm dosyalar ve alt klasörler de KALICI olarak silinecektir.\n\n"
        "4 öğe kalıcı olarak silinsin mi?"_qs);
    // QDir::remove() takes files only. For Belgeler it returns false, and the recursive removal
    // does the work.
    for (const QString &name : goneFirst)
        QVERIFY(QDir(m_store->rootPath()).remove(name) || QDir(m_store->rootPath() + u'/' + name).removeRecursively());
    // Forgets the opening list, so that from here on only reloads are counted.
    loaded.clear();
    m_view->click(u"promptAccept"_qs);

    QTRY_COMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), summary);
    QStringList deleted = logged(u"delete"_qs);
    // Sorted, so the test does not depend on the order in which the requests were sent.
    deleted.sort();
    QCOMPARE(deleted, (QStringList{u"\"Belgeler\""_qs, u"\"a.txt\""_qs, u"\"b.txt\""_qs, u"\"c.txt\""_qs}));
    for (const QString &name : {u"Belgeler"_qs, u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs})
        QVERIFY(!m_store->exists(name));

    // The job's reload, if any, was asked for with the summary: a reload
    // asked for now is the last list the store sees.
    const bool reloads = goneFirst.size() < 4;
    if (reloads)
        QTRY_COMPARE(loaded.size(), 1);
    QTRY_VERIFY(!state->isLoading());
    // A reload that never happens cannot be waited for, so the test asks for one itself and
    // counts: a reload by the job would show up as one more.
    state->reload();
    QTRY_COMPARE(loaded.size(), reloads ? 2 : 1);
    QTRY_VERIFY(!state->isLoading());
    // The log also holds the list from opening the window: 1 + 1 + 1 with the job's reload, 1 + 1
    // without it.
    QTRY_COMPARE(logged(u"list"_qs).size(), reloads ? 3 : 2);
    QCOMPARE(m_view->rowTitles(), QStringList{});
    QCOMPARE(state->entries()->selectedCount(), 0);
    QCOMPARE(messages.size(), 1);
}

QTEST_MAIN(TestBulkDelete)
#include "tst_bulk_delete.moc"
