// A store folder's tree walked from the real window: a folder download and
// "Boyutu hesapla" tell why a walk failed in the same words, and a plan's
// size can't wrap.

#include "listing_json.h"
#include "view_test_case.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

class TestFolderWalkView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void init() { openSession(); }
    void cleanup() { closeSession(); }

    void walkFailureNamesItsReason_data();
    void walkFailureNamesItsReason();
    void planSizeDoesNotWrap();

private:
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(m_view->window(), Qt::Key(key), modifiers);
    }
    QObject *popup(const QString &name) const
    {
        return m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(name);
    }
    /// Selects every row and presses the selection bar's "İndir" into a new folder.
    void downloadAll();

    QTemporaryDir m_local;
};

void TestFolderWalkView::downloadAll()
{
    QVERIFY(m_local.isValid());
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(m_local.path()));
    press(Qt::Key_A, Qt::ControlModifier);
    QTRY_VERIFY(m_view->isShown(u"selectionDownload"_qs));
    m_view->click(u"selectionDownload"_qs);
}

void TestFolderWalkView::walkFailureNamesItsReason_data()
{
    QTest::addColumn<QByteArray>("listing"); // every listing below the root
    QTest::addColumn<QString>("reason");
    QTest::addRow("a folder named ..")
        << QByteArray(R"({"status":"success","data":{"folders":[{"name":"..","path":"Arşiv/.."}],"files":[]}})")
        << u"'Arşiv/..' klasörüne girilemiyor: adı '.' ya da '..'."_qs;
    QTest::addRow("a tree too deep") << listingJson(u"a"_qs, {u"a"_qs})
                                     << u"'Arşiv' içinde 64 düzeyden derin klasörler var."_qs;
    QTest::addRow("a listing that failed") << QByteArray(R"({"status":"error","message":"x"})")
                                           << u"'Arşiv' listelenemedi."_qs;
}

void TestFolderWalkView::walkFailureNamesItsReason()
{
    QFETCH(QByteArray, listing);
    QFETCH(QString, reason);
    startWith(listingJson({}, {u"Arşiv"_qs}));
    m_server->setDefaultAnswer(ScriptedAnswer::json(listing));

    press(Qt::Key_Return, Qt::AltModifier);
    QObject *dialog = popup(u"propertiesDialog"_qs);
    QTRY_VERIFY(dialog->property("opened").toBool());
    m_view->click(u"computeSizeButton"_qs);
    // 65 listings for the tree too deep: time enough under a sanitizer.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->text(u"propertiesContents"_qs), reason, 30000);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());

    downloadAll();
    QTRY_COMPARE_WITH_TIMEOUT(messages(), QStringList{reason}, 30000);
    QVERIFY(!popup(u"promptDialog"_qs)->property("visible").toBool()); // nothing to ask about
    QCOMPARE(QDir(m_local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Two files of nearly 2^63 bytes: the plan's size stops at the largest
// there is instead of wrapping to nothing.
void TestFolderWalkView::planSizeDoesNotWrap()
{
    startWith(listingJson({}, {}, {{u"a.bin"_qs, 9223372036854775000}, {u"b.bin"_qs, 9223372036854775000}}));
    downloadAll();
    QObject *prompt = popup(u"promptDialog"_qs);
    QTRY_VERIFY(prompt->property("opened").toBool());
    QCOMPARE(m_view->text(u"promptMessage"_qs), u"2 öğe: 0 klasör, 2 dosya, 8192 PB indirilecek."_qs);
    m_view->click(u"promptCancel"_qs);
    QTRY_VERIFY(!prompt->property("visible").toBool());
    QCOMPARE(m_server->requests().size(), 1); // nothing was asked for
}

QTEST_MAIN(TestFolderWalkView)
#include "tst_folder_walk_view.moc"
