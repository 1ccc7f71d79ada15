/*
 * Drives the file manager's window with real key presses and clicks, then checks what it shows,
 * what reaches the clipboard and which requests go out. Most tests talk to a scripted server: an
 * answer is queued before the step that triggers its request, and the request is then checked by
 * its index and body. Index 0 is the listing loaded by startWith(), so counts start from one. The
 * folder size test with the companion store is the exception, as it measures real files. Popups
 * are found by object name and polled until open or gone, because they change state over several
 * event loop turns.
 */
#include "listing_json.h"
#include "view_test_case.h"

#ifdef WITH_STORE_FIXTURE
#include "store_fixture.h"
#endif

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin is dropped by the linker unless something refers to it; this
// macro makes that reference.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {
// An attached property ("Accessible.name") of a QML item.
QString attached(QObject *item, const QString &name)
{
    // The item's own QML context is passed because the "Accessible" prefix can only be resolved
    // through the imports of the document that created the item.
    return QQmlProperty(item, name, qmlContext(item)).read().toString();
}

// U+202E is the invisible right-to-left override, which would reverse the text drawn after it. The
// raw name belongs in paths, requests and model data; the second form, with the character spelled
// out, is what the user must see.
const QString hiddenName = u"2024\u202E"_qs;
const QString hiddenShown = u"2024⟨U+202E⟩"_qs;
} // namespace

/// Finding one's way: the title's folder names, the current row's path and
/// properties, and the menu of the list's empty area.
class TestNavigationView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void init() { openSession(); }
    void cleanup() { closeSession(); }

    void breadcrumbs_data();
    void breadcrumbs();
    void breadcrumbFromTheKeyboard();
    void copyPath_data();
    void copyPath();
    void fileProperties();
    void folderSizeCancelled_data();
    void folderSizeCancelled();
#ifdef WITH_STORE_FIXTURE
    void folderSizeFromTheStore();
#endif
    void areaMenu_data();
    void areaMenu();
    void menuKeysWithAndWithoutARow();
    void uploadFolderShortcut();

private:
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(m_view->window(), Qt::Key(key), modifiers);
    }
    // Popups of Qt Quick Controls are QObjects and not visual items, so they are looked up through
    // the screen's object tree. The result is null if no object has that name.
    QObject *popup(const QString &name) const
    {
        return m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(name);
    }
    // Gives the raw name from the model, not the displayed title, so expectations use hiddenName
    // here and hiddenShown for labels. With no current row (a negative index) the result is empty.
    QString currentName() const
    {
        const int row = m_view->state()->currentRow();
        EntryListModel *rows = m_view->state()->entries();
        return row < 0 ? QString() : rows->data(rows->index(row), EntryListModel::NameRole).toString();
    }
    /// Starts at the root and goes down Belgeler / 2024 (ending in U+202E) / Ekler.
    void goDeep();
    // Takes scene coordinates. It waits for a drawn frame before clicking so that the items are
    // laid out where the click will land; update() requests that frame even when nothing has
    // changed, as wait() would otherwise time out.
    void rightClick(const QPointF &at) const
    {
        QSignalSpy drawn(m_view->window(), &QQuickWindow::frameSwapped);
        m_view->window()->update();
        QVERIFY(drawn.wait());
        QTest::mouseMove(m_view->window(), at.toPoint());
        QTest::mouseClick(m_view->window(), Qt::RightButton, {}, at.toPoint());
    }
    /// Shows the properties of the current row and gives the dialog.
    QObject *openProperties() const
    {
        // The dialog always describes the current row, so set that first. QVERIFY cannot be used
        // in a function that returns a value, hence the null on timeout, which callers must check
        // before using the dialog.
        press(Qt::Key_Return, Qt::AltModifier);
        QObject *dialog = popup(u"propertiesDialog"_qs);
        if (!QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }))
            return nullptr;
        return dialog;
    }
};

void TestNavigationView::goDeep()
{
    startWith(listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs}));
    ViewHarness &view = *m_view;
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"Eski"_qs, hiddenName})));
    view.state()->enterFolder(u"Belgeler"_qs);
    // Waiting for the rows before the next step makes sure that each queued answer is used by the
    // folder it was written for.
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"Eski"_qs, hiddenShown}));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler/"_qs + hiddenName, {u"Ekler"_qs})));
    view.state()->enterFolder(hiddenName);
    QTRY_COMPARE(view.rowTitles(), QStringList{u"Ekler"_qs});
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler/"_qs + hiddenName + u"/Ekler"_qs, {}, {{u"a"_qs, 1}})));
    view.state()->enterFolder(u"Ekler"_qs);
    QTRY_COMPARE(view.rowTitles(), QStringList{u"a"_qs});
    // Root, Belgeler, 2024 and Ekler make four requests, so whatever a caller triggers next is
    // request index 4.
    QCOMPARE(m_server->requests().size(), 4);
}

void TestNavigationView::breadcrumbs_data()
{
    QTest::addColumn<int>("crumb"); // -1: the root, through the state
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("current");
    // The expected current row is the child through which the old path ran: leaving
    // Belgeler/2024/Ekler for Belgeler selects the 2024 folder, although "Eski" comes first.
    QTest::addRow("first folder") << 0 << u"Belgeler"_qs << u"Belgeler"_qs
                                  << QStringList{u"Eski"_qs, hiddenName} << hiddenName;
    QTest::addRow("the parent") << 1 << u"Belgeler/"_qs + hiddenName << u"Belgeler/"_qs + hiddenShown
                                << QStringList{u"Ekler"_qs} << u"Ekler"_qs;
    QTest::addRow("root") << -1 << QString() << u"Ana Dizin"_qs << QStringList{u"Belgeler"_qs, u"Müzik"_qs}
                          << u"Belgeler"_qs;
}

// The title is the path; each folder above the one on show is a button that
// loads that folder, and the row of the folder left is the current one.
void TestNavigationView::breadcrumbs()
{
    QFETCH(int, crumb);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    QFETCH(QString, current);
    goDeep();
    ViewHarness &view = *m_view;
    QCOMPARE(view.text(u"titleLabel"_qs), u"Belgeler/"_qs + hiddenShown + u"/Ekler"_qs);
    const QList<QQuickItem *> crumbs = view.findAll(u"crumb"_qs);
    QCOMPARE(crumbs.size(), 2); // the folder on show is not a button
    QCOMPARE(crumbs.at(0)->property("text").toString(), u"Belgeler"_qs);
    QCOMPARE(crumbs.at(1)->property("text").toString(), hiddenShown);
    QCOMPARE(attached(crumbs.at(1), u"Accessible.name"_qs), hiddenShown + u" klasörüne git"_qs);
    QCOMPARE(view.text(u"currentCrumb"_qs), u"Ekler"_qs);
    // Plain text format keeps a folder name that contains markup from being rendered as rich text.
    QCOMPARE(view.find(u"currentCrumb"_qs)->property("textFormat").toInt(), int(Qt::PlainText));

    QStringList listing;
    for (const QString &row : rows)
        listing << row;
    m_server->enqueue(ScriptedAnswer::json(listingJson(path, listing)));
    // The root has no button among the crumbs, so that row goes through the state, where ancestor
    // 0 is the root.
    if (crumb >= 0)
        view.click(crumbs.at(crumb));
    else
        view.state()->openAncestor(0);
    QTRY_COMPARE(m_server->requests().size(), 5);
    // The encoding also covers the slash and the hidden character: the parent's path is sent as
    // "Belgeler%2F2024%E2%80%AE", so the store receives the raw name and not its displayed form.
    QCOMPARE(m_server->requests().at(4).body, "action=list&path=" + QUrl::toPercentEncoding(path));
    // The request count rises when the server receives the request, before its answer has been
    // handled. The title and the current row are only settled once loading has ended.
    QTRY_VERIFY(!view.state()->isLoading());
    QCOMPARE(view.text(u"titleLabel"_qs), title);
    QCOMPARE(currentName(), current);
    // The clicked crumb goes away with the old path, so keyboard focus has to end up in the list.
    QTRY_VERIFY(view.findEvenHidden(u"entryList"_qs)->hasActiveFocus());
    if (path.isEmpty()) {
        QVERIFY(!view.isShown(u"breadcrumbs"_qs));
        QVERIFY(view.findAll(u"crumb"_qs).isEmpty());
    }
}

// Tab reaches the folder names; Enter or Space goes there.
void TestNavigationView::breadcrumbFromTheKeyboard()
{
    goDeep();
    QQuickWindow *window = m_view->window();
    // The limit of ten presses turns an unreachable crumb into a failed comparison below instead
    // of an endless loop.
    for (int i = 0; i < 10 && window->activeFocusItem()->objectName() != u"crumb"_qs; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem()->objectName(), u"crumb"_qs);
    // Either crumb may be the first that Tab reaches, so the expected path is derived from the one
    // that has focus. The displayed name is mapped back to the raw one for the request.
    const QString name = window->activeFocusItem()->property("text").toString();
    QVERIFY(name == u"Belgeler"_qs || name == hiddenShown);
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {})));
    press(Qt::Key_Space);
    QTRY_COMPARE(m_server->requests().size(), 5);
    const QString expected = name == u"Belgeler"_qs ? name : u"Belgeler/"_qs + hiddenName;
    QCOMPARE(m_server->requests().at(4).body, "action=list&path=" + QUrl::toPercentEncoding(expected));
}

void TestNavigationView::copyPath_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("path");
    // Folders come before files in the list, so row 0 is the folder and row 1 the file. The
    // "depo/" prefix occurs only in the store's "path" fields, so a path put together from the
    // open folder and the name would fail.
    QTest::addRow("folder") << 0 << u"depo/Belgeler"_qs;
    QTest::addRow("file") << 1 << u"depo/a b.txt"_qs;
}

// Ctrl+Shift+C puts the row's "path" as the store sent it on the clipboard.
void TestNavigationView::copyPath()
{
    QFETCH(int, row);
    QFETCH(QString, path);
    startWith(R"({"status":"success","data":{"folders":[{"name":"Belgeler","path":"depo/Belgeler"}],)"
              R"("files":[{"name":"a b.txt","path":"depo/a b.txt","size":3}]}})");
    // A known earlier text ensures that the comparison cannot pass on something left on the
    // clipboard by the previous row.
    QGuiApplication::clipboard()->setText(u"önceki"_qs);
    m_view->state()->setCurrentRow(row);
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), path);
    QCOMPARE(messages(), QStringList{u"Yol kopyalandı."_qs});
}

// Alt+Enter on a file: its name, store path and size, in bytes and as the
// list shows it; Escape closes.
void TestNavigationView::fileProperties()
{
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor\u202E.pdf"_qs, 1234567}}));
    m_view->state()->setCurrentRow(1);
    QObject *dialog = openProperties();
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), u"Özellikler"_qs);
    QCOMPARE(m_view->text(u"propertiesName"_qs), u"rapor⟨U+202E⟩.pdf"_qs);
    QCOMPARE(m_view->text(u"propertiesPath"_qs), u"rapor⟨U+202E⟩.pdf"_qs);
    // The byte count is grouped with dots, while the KB value has a decimal point: 1234567 / 1024
    // = 1205.632, shown as 1205.63.
    QCOMPARE(m_view->text(u"propertiesSize"_qs), u"1.234.567 bayt (1205.63 KB)"_qs);
    QCOMPARE(m_view->find(u"propertiesName"_qs)->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(!m_view->isShown(u"computeSizeButton"_qs));
    QCOMPARE(m_view->window()->activeFocusItem()->objectName(), u"propertiesClose"_qs);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // The one request is the initial listing; a file's size is already in it, so the dialog asks
    // the store for nothing.
    QCOMPARE(m_server->requests().size(), 1);
}

void TestNavigationView::folderSizeCancelled_data()
{
    QTest::addColumn<int>("how");
    QTest::addRow("cancel button") << 0;
    QTest::addRow("Escape closes the dialog") << 1;
}

// "Boyutu hesapla" lists the folder; cancelling, or closing the dialog,
// drops what is on the wire and asks for nothing more.
void TestNavigationView::folderSizeCancelled()
{
    QFETCH(int, how);
    startWith(listingJson({}, {u"Belgeler"_qs}));
    // No row is set here: after the first listing the first row is already the current one.
    QObject *dialog = openProperties();
    QVERIFY(dialog);
    QCOMPARE(m_view->text(u"propertiesPath"_qs), u"Belgeler"_qs);
    QVERIFY(!m_view->isShown(u"propertiesSize"_qs));
    ScriptedAnswer hold;
    // Holding the answer back keeps the calculation running, so it can be cancelled at a known
    // point.
    hold.mode = ScriptedAnswer::Mode::NeverAnswer;
    m_server->enqueue(hold);
    m_view->click(u"computeSizeButton"_qs);
    QTRY_COMPARE(m_server->heldCount(), 1);
    QCOMPARE(m_server->requests().at(1).body, QByteArray("action=list&path=Belgeler"));
    QVERIFY(m_view->isShown(u"cancelSizeButton"_qs));
    QCOMPARE(m_view->text(u"propertiesContents"_qs), u"Hesaplanıyor…"_qs);

    if (how == 0) {
        m_view->click(u"cancelSizeButton"_qs);
        QTRY_VERIFY(m_view->isShown(u"computeSizeButton"_qs));
        // Cancelling returns the dialog to its initial state, with the compute button back and no
        // partial result, and leaves it open.
        QVERIFY(!m_view->isShown(u"propertiesContents"_qs));
        QVERIFY(dialog->property("visible").toBool());
    } else {
        press(Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
    // The late answer names two subfolders. If the calculation were still alive, it would go on to
    // list them, and the check for nothing after the second request would fail.
    m_server->answerHeld(0, ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"a"_qs, u"b"_qs})));
    QTRY_COMPARE(m_server->closedConnectionCount(), 2);
    expectNothingSentAfter(2);
}

#ifdef WITH_STORE_FIXTURE
// Against the companion store: everything below the folder, counted.
void TestNavigationView::folderSizeFromTheStore()
{
    // The expected text follows from these files: 245760 + 5 + 3 = 245768 bytes, and 245768 / 1024
    // is 240.01 KB when rounded. The three folders are 2024, Ekler and the empty Boş; Belgeler
    // itself is not counted.
    StoreFixture store;
    store.writeFile(u"Belgeler/2024/rapor.pdf"_qs, QByteArray(245760, 'r'));
    store.writeFile(u"Belgeler/2024/Ekler/ek.txt"_qs, "12345");
    store.writeFile(u"Belgeler/notlar.txt"_qs, "abc");
    QVERIFY(QDir(store.rootPath()).mkpath(u"Belgeler/Boş"_qs));
    // Has to happen before showWindow(), so that the window's first listing already comes from the
    // store.
    EndpointTesting::overrideEndpointUrl(store.endpoint());
    showWindow();
    QTRY_COMPARE(m_view->rowTitles(), QStringList{u"Belgeler"_qs});
    QObject *dialog = openProperties();
    QVERIFY(dialog);
    m_view->click(u"computeSizeButton"_qs);
    QTRY_COMPARE(m_view->text(u"propertiesContents"_qs), u"3 klasör, 3 dosya, 245.768 bayt (240.01 KB)"_qs);
    QVERIFY(m_view->isShown(u"computeSizeButton"_qs));
    // The cancel button that replaced it during the calculation is gone, so focus must be back on
    // the compute button for keyboard users.
    QCOMPARE(m_view->window()->activeFocusItem()->objectName(), u"computeSizeButton"_qs);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}
#endif

void TestNavigationView::areaMenu_data()
{
    QTest::addColumn<bool>("emptyFolder");
    QTest::addColumn<QString>("entry");
    QTest::addRow("new folder, below the rows") << false << u"areaMenu_newFolder"_qs;
    QTest::addRow("upload a file, below the rows") << false << u"areaMenu_upload"_qs;
    QTest::addRow("upload a folder, empty folder") << true << u"areaMenu_uploadFolder"_qs;
    QTest::addRow("refresh, empty folder") << true << u"areaMenu_refresh"_qs;
    QTest::addRow("paste, nothing copied") << false << u"areaMenu_paste"_qs;
}

// A right-click on the list's empty area (below the rows, or the empty
// folder's text) opens its menu; each entry starts its own flow.
void TestNavigationView::areaMenu()
{
    QFETCH(bool, emptyFolder);
    QFETCH(QString, entry);
    startWith(emptyFolder ? listingJson({}, {}) : listingJson({}, {u"Belgeler"_qs}, {{u"a.txt"_qs, 1}}));
    ViewHarness &view = *m_view;
    QQuickItem *screen = view.find(u"fileManagerScreen"_qs);
    // An empty folder is clicked just inside its label. Otherwise the point lies 20 pixels above
    // the bottom edge of the screen, well below the two rows at the top of the list.
    const QPointF at = emptyFolder
        ? view.find(u"emptyLabel"_qs)->mapToScene({4, 4})
        : screen->mapToScene({screen->width() / 2, screen->height() - 20});
    rightClick(at);
    QObject *menu = popup(u"listAreaMenu"_qs);
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(!popup(u"rowMenu"_qs)->property("visible").toBool());
    QStringList texts;
    // Texts, icons and descriptions are checked for all entries in every data row, before the one
    // under test is clicked.
    for (const QString &name : {u"areaMenu_newFolder"_qs, u"areaMenu_upload"_qs, u"areaMenu_uploadFolder"_qs,
             u"areaMenu_paste"_qs, u"areaMenu_refresh"_qs}) {
        texts << view.text(name);
        // Each icon name has its glyph: an unknown one draws nothing.
        QVERIFY2(!ViewHarness::findIn(view.find(name), u"areaMenuIcon"_qs)->property("text").toString().isEmpty(),
            qPrintable(name));
    }
    QCOMPARE(texts,
        (QStringList{u"Yeni Klasör"_qs, u"Dosya Yükle"_qs, u"Klasör Yükle"_qs, u"Yapıştır"_qs, u"Yenile"_qs}));
    QCOMPARE(attached(view.find(u"areaMenu_uploadFolder"_qs), u"Accessible.description"_qs),
        u"Kısayol: Ctrl+Shift+U"_qs);
    QCOMPARE(attached(view.find(u"areaMenu_paste"_qs), u"Accessible.description"_qs), u"Kısayol: Ctrl+V"_qs);

    // Only the refresh row uses this answer; in the others it stays in the queue.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {})));
    QGuiApplication::clipboard()->clear(); // nothing copied
    m_view->click(entry);
    QTRY_VERIFY(!menu->property("visible").toBool());
    if (entry == u"areaMenu_newFolder"_qs) {
        QObject *prompt = popup(u"promptDialog"_qs);
        QTRY_VERIFY(prompt->property("opened").toBool());
        QCOMPARE(prompt->property("title").toString(), u"Yeni Klasör"_qs);
    } else if (entry == u"areaMenu_upload"_qs) {
        QTRY_COMPARE(m_dialogs->fileDialogsShown, 1);
    } else if (entry == u"areaMenu_uploadFolder"_qs) {
        QTRY_COMPARE(m_dialogs->folderDialogsShown, 1);
    } else if (entry == u"areaMenu_paste"_qs) {
        QTRY_COMPARE(messages(), QStringList{u"Panoda yüklenecek dosya yok."_qs});
        // The initial listing is the only request, so an empty clipboard ends the flow before
        // anything is uploaded.
        QCOMPARE(m_server->requests().size(), 1); // nothing sent
    } else {
        QTRY_COMPARE(m_server->requests().size(), 2);
        QCOMPARE(m_server->requests().at(1).body, QByteArray("action=list&path="));
    }
}

// The menu keys open the row's menu on a row, the area's menu without one;
// a right-click on a row opens the row's menu only.
void TestNavigationView::menuKeysWithAndWithoutARow()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    QObject *rowMenu = popup(u"rowMenu"_qs);
    QObject *areaMenu = popup(u"listAreaMenu"_qs);
    // The first row is current after loading, so the key acts on that row.
    press(Qt::Key_Menu);
    QTRY_VERIFY(rowMenu->property("opened").toBool());
    QVERIFY(!areaMenu->property("visible").toBool());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!rowMenu->property("visible").toBool());

    QQuickItem *row = m_view->row(u"Belgeler"_qs);
    rightClick(row->mapToScene({row->width() / 2, row->height() / 2}));
    QTRY_VERIFY(rowMenu->property("opened").toBool());
    QVERIFY(!areaMenu->property("visible").toBool());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!rowMenu->property("visible").toBool());

    // An empty listing leaves no current row, which is what sends the menu key to the area's menu.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {})));
    m_view->state()->reload();
    QTRY_VERIFY(m_view->isShown(u"emptyLabel"_qs));
    press(Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(areaMenu->property("opened").toBool());
    // A menu opened from the keyboard starts with its first entry selected, so Enter or the arrow
    // keys work at once.
    QCOMPARE(areaMenu->property("currentIndex").toInt(), 0);
    QVERIFY(!rowMenu->property("visible").toBool());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!areaMenu->property("visible").toBool());
}

// Ctrl+Shift+U asks for a local folder to upload; the F1 sheet lists the
// new keys.
void TestNavigationView::uploadFolderShortcut()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    press(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(m_dialogs->folderDialogsShown, 1);
    // The folder shortcut must not also trigger the plain file upload dialog.
    QCOMPARE(m_dialogs->fileDialogsShown, 0);

    press(Qt::Key_F1);
    QObject *sheet = nullptr;
    // The sheet is looked up again on each poll, so as long as it does not exist the condition is
    // simply false and no null pointer is followed.
    QTRY_VERIFY((sheet = popup(u"shortcutsSheet"_qs)) && sheet->property("opened").toBool());
    QStringList lines;
    const QList<QQuickItem *> keys = m_view->findAll(u"shortcutKeys"_qs);
    const QList<QQuickItem *> actions = m_view->findAll(u"shortcutAction"_qs);
    // Keys and actions are separate items paired by position, so the sheet must create both in the
    // same order.
    for (qsizetype i = 0; i < keys.size(); ++i)
        lines << keys.at(i)->property("text").toString() + u" = "_qs + actions.value(i)->property("text").toString();
    // Only these lines have to be present; other shortcuts can be added to the sheet without
    // changing this test.
    for (const QString &expected :
        {u"Ctrl+Shift+U = Klasör Yükle"_qs, u"Ctrl+Shift+C = Satırın yolunu kopyala"_qs, u"Alt+Enter = Özellikler"_qs})
        QVERIFY2(lines.contains(expected), qPrintable(lines.join(u" | "_qs)));
}

QTEST_MAIN(TestNavigationView)
#include "tst_navigation_view.moc"
