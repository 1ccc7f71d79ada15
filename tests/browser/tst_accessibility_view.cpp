#include "listing_json.h"
#include "view_test_case.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtQml/qqmlextensionplugin.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

/// One node of the accessibility tree as a screen reader meets it.
struct Node {
    QAccessible::Role role;
    QString name;
    QString description;
    bool invisible;
    bool focused;
    QAccessibleInterface *accessible; // not "interface": a macro in Windows headers
};

using Alert = QPair<QAccessible::Role, QString>;
/// The alert events raised while a test runs, as (role, name) of their
/// source: what UI Automation reads out.
QList<Alert> alerts;
/// The alert items that became showing, by their names: what AT-SPI (Orca)
/// reads out, since it drops the alert events.
QStringList shownAlerts;

void recordAlerts(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Alert && event->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface *source = event->accessibleInterface();
    QVERIFY(source);
    if (event->type() == QAccessible::Alert)
        alerts.append({source->role(), source->text(QAccessible::Name)});
    else if (source->role() == QAccessible::AlertMessage)
        shownAlerts.append(source->text(QAccessible::Name));
}

} // namespace

/// What Qt's accessibility layer (the one behind Windows UI Automation)
/// exposes of the real view: names, roles and the alert of a status message.
class TestAccessibilityView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void topBar_data();
    void topBar();
    void rows_data();
    void rows();
    void busyAndEmpty();
    void rowMenuEntries();
    void rowMenuEntriesPress_data();
    void rowMenuEntriesPress();
    void rowsPress_data();
    void rowsPress();
    void onlyTheCurrentRowAndItsListAreFocused();
    void dialogs_data();
    void dialogs();
    void statusMessagesAreAlerts();
    void finishedTransfersAreAlerts();
    void batchUploadAnnouncesEachFileOnce();
    void selectionIsHeard();

private:
    /// Every node under the window, popups included, in tree order.
    QList<Node> tree() const;
    static void walk(QAccessibleInterface *node, QList<Node> &out, int depth);
    /// The visible nodes of that role.
    QList<Node> visible(QAccessible::Role role) const;
    bool hasVisible(QAccessible::Role role, const QString &name) const;
};

void TestAccessibilityView::initTestCase()
{
    // As when a screen reader is running: events flow to the handler.
    QAccessible::installUpdateHandler(recordAlerts);
    // What a screen reader connecting does (as Qt's own accessibility tests
    // do): the controls fill in their names and roles, and events flow.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestAccessibilityView::init()
{
    alerts.clear();
    shownAlerts.clear();
    openSession();
}

void TestAccessibilityView::cleanup()
{
    closeSession();
}

void TestAccessibilityView::walk(QAccessibleInterface *node, QList<Node> &out, int depth)
{
    if (!node || !node->isValid() || depth > 64)
        return;
    out.append({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description),
        bool(node->state().invisible), bool(node->state().focused), node});
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), out, depth + 1);
}

QList<Node> TestAccessibilityView::tree() const
{
    QList<Node> out;
    walk(QAccessible::queryAccessibleInterface(m_view->window()), out, 0);
    return out;
}

QList<Node> TestAccessibilityView::visible(QAccessible::Role role) const
{
    QList<Node> found;
    for (const Node &node : tree()) {
        if (node.role == role && !node.invisible)
            found.append(node);
    }
    return found;
}

bool TestAccessibilityView::hasVisible(QAccessible::Role role, const QString &name) const
{
    const QList<Node> nodes = visible(role);
    return std::any_of(nodes.begin(), nodes.end(), [&](const Node &node) { return node.name == name; });
}

void TestAccessibilityView::topBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addRow("back") << u"Geri Git"_qs << u"Kısayol: Backspace, Alt+Sol ok, Alt+Yukarı ok"_qs;
    QTest::addRow("new folder") << u"Yeni Klasör"_qs << u"Kısayol: Ctrl+Shift+N"_qs;
    QTest::addRow("upload") << u"Dosya Yükle"_qs << u"Kısayol: Ctrl+U"_qs;
    QTest::addRow("refresh") << u"Yenile"_qs << u"Kısayol: F5, Ctrl+R"_qs;
}

// The top bar's buttons are buttons named by their tooltips, their shortcut
// in the description.
void TestAccessibilityView::topBar()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    startWith(listingJson({}, {u"Belgeler"_qs}));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {})));
    m_view->state()->enterFolder(u"Belgeler"_qs);
    QTRY_VERIFY(m_view->isShown(u"backButton"_qs));
    QTRY_VERIFY(!m_view->state()->isLoading());
    QList<Node> matches;
    for (const Node &node : visible(QAccessible::Button)) {
        if (node.name == name)
            matches.append(node);
    }
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.first().description, description);
}

void TestAccessibilityView::rows_data()
{
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addRow("folder row") << QAccessible::ListItem << u"Belgeler, klasör"_qs << QString();
    QTest::addRow("file row") << QAccessible::ListItem << u"rapor.pdf, dosya, 1.00 KB"_qs << QString();
    QTest::addRow("folder's menu button")
        << QAccessible::Button << u"Belgeler için işlemler"_qs << u"Kısayol: Menü tuşu, Shift+F10"_qs;
    QTest::addRow("file's menu button") << QAccessible::Button << u"rapor.pdf için işlemler"_qs
                                        << u"Kısayol: Menü tuşu, Shift+F10"_qs;
    QTest::addRow("the list, by the folder on show") << QAccessible::List << u"Ana Dizin"_qs << QString();
}

void TestAccessibilityView::rows()
{
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1024}}));
    QTRY_COMPARE(m_view->rowTitles().size(), 2);
    const QList<Node> nodes = visible(role);
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node &node) { return node.name == name; });
    QVERIFY2(found != nodes.end(), qPrintable(name));
    QCOMPARE(found->description, description);
    // A row is read once: its title is not a second item beside it.
    QVERIFY(!hasVisible(QAccessible::StaticText, u"Belgeler"_qs));
}

void TestAccessibilityView::busyAndEmpty()
{
    m_server->enqueue(ScriptedAnswer{200, {}, {}, ScriptedAnswer::Mode::NeverAnswer});
    m_view = std::make_unique<ViewHarness>();
    QTRY_COMPARE(m_server->heldCount(), 1);
    // A progress bar: Linux's accessibility layer knows no "indicator".
    QTRY_VERIFY(hasVisible(QAccessible::ProgressBar, u"Yükleniyor"_qs));
    m_server->answerHeld(0, ScriptedAnswer::json(listingJson({}, {})));
    QTRY_VERIFY(hasVisible(QAccessible::StaticText, u"Bu klasör boş."_qs));
    QVERIFY(!hasVisible(QAccessible::ProgressBar, u"Yükleniyor"_qs));
}

// Menu entries by their labels, each with its shortcut.
void TestAccessibilityView::rowMenuEntries()
{
    startWith(listingJson({}, {}, {{u"rapor.pdf"_qs, 1024}}));
    QTRY_VERIFY(m_view->row(u"rapor.pdf"_qs));
    m_view->click(ViewHarness::findIn(m_view->row(u"rapor.pdf"_qs), u"rowMenuButton"_qs));
    QObject *menu = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"rowMenu"_qs);
    QTRY_VERIFY(menu->property("opened").toBool());
    QList<QPair<QString, QString>> items;
    for (const Node &node : visible(QAccessible::MenuItem))
        items.append({node.name, node.description});
    QCOMPARE(items,
        (QList<QPair<QString, QString>>{{u"İndir"_qs, u"Kısayol: Ctrl+D"_qs},
            {u"Yeniden Adlandır"_qs, u"Kısayol: F2"_qs}, {u"Sil"_qs, u"Kısayol: Delete"_qs}}));
    // Nothing else, named or not, sits inside the menu.
    const QList<Node> menus = visible(QAccessible::PopupMenu);
    QCOMPARE(menus.size(), 1);
    QList<Node> inside;
    walk(menus.first().accessible, inside, 0);
    inside.removeFirst();
    QStringList names;
    for (const Node &node : std::as_const(inside)) {
        if (!node.invisible)
            names << node.name;
    }
    QCOMPARE(names, (QStringList{u"İndir"_qs, u"Yeniden Adlandır"_qs, u"Sil"_qs}));
}

void TestAccessibilityView::rowMenuEntriesPress_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("question"); // the dialog's title; null: the folder dialog
    QTest::addRow("download") << u"İndir"_qs << QString();
    QTest::addRow("rename") << u"Yeniden Adlandır"_qs << u"Yeniden Adlandır"_qs;
    QTest::addRow("delete") << u"Sil"_qs << u"Silmek İstediğinize Emin Misiniz?"_qs;
}

// Each entry's press action does what choosing it does.
void TestAccessibilityView::rowMenuEntriesPress()
{
    QFETCH(QString, entry);
    QFETCH(QString, question);
    startWith(listingJson({}, {}, {{u"rapor.pdf"_qs, 1024}}));
    QTRY_VERIFY(m_view->row(u"rapor.pdf"_qs));
    m_view->click(ViewHarness::findIn(m_view->row(u"rapor.pdf"_qs), u"rowMenuButton"_qs));
    QObject *menu = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"rowMenu"_qs);
    QTRY_VERIFY(menu->property("opened").toBool());
    QAccessibleInterface *item = nullptr;
    for (const Node &node : visible(QAccessible::MenuItem)) {
        if (node.name == entry)
            item = node.accessible;
    }
    QVERIFY(item && item->actionInterface());
    QVERIFY(item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    QTRY_VERIFY(!menu->property("visible").toBool());
    if (question.isNull()) {
        QTRY_COMPARE(m_dialogs->folderDialogsShown, 1); // cancelled: nothing more happens
        return;
    }
    QObject *dialog = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"promptDialog"_qs);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), question);
    QTest::keyClick(m_view->window(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestAccessibilityView::rowsPress_data()
{
    QTest::addColumn<QString>("row");
    QTest::addRow("a folder opens") << u"Belgeler, klasör"_qs;
    QTest::addRow("a file's menu opens, as with Enter") << u"rapor.pdf, dosya, 1.00 KB"_qs;
}

void TestAccessibilityView::rowsPress()
{
    QFETCH(QString, row);
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1024}}));
    QTRY_COMPARE(m_view->rowTitles().size(), 2);
    const bool folder = row.contains(u"klasör"_qs);
    if (folder)
        m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {})));
    QAccessibleInterface *item = nullptr;
    for (const Node &node : visible(QAccessible::ListItem)) {
        if (node.name == row)
            item = node.accessible;
    }
    QVERIFY(item && item->actionInterface());
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    if (folder) {
        QTRY_COMPARE(m_view->state()->currentPath(), u"Belgeler"_qs);
        return;
    }
    QObject *menu = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"rowMenu"_qs);
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("entry").toMap().value(u"name"_qs).toString(), u"rapor.pdf"_qs);
    QVERIFY(hasVisible(QAccessible::MenuItem, u"İndir"_qs));
}

// The keyboard's place as a screen reader hears it: the current row, inside
// its list (which holds the keyboard focus), and nothing around them.
void TestAccessibilityView::onlyTheCurrentRowAndItsListAreFocused()
{
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1024}}));
    QTRY_COMPARE(m_view->rowTitles().size(), 2);
    const auto focused = [this] {
        QStringList names;
        for (const Node &node : tree()) {
            if (node.focused && !node.invisible)
                names << node.name;
        }
        return names;
    };
    QTRY_COMPARE(focused(), (QStringList{u"Ana Dizin"_qs, u"Belgeler, klasör"_qs}));
    QTest::keyClick(m_view->window(), Qt::Key_End);
    QTRY_COMPARE(focused(), (QStringList{u"Ana Dizin"_qs, u"rapor.pdf, dosya, 1.00 KB"_qs}));
}

void TestAccessibilityView::dialogs_data()
{
    QTest::addColumn<QString>("question"); // what asks it
    QTest::addColumn<QString>("name"); // the dialog's own name
    QTest::addColumn<QStringList>("texts"); // title and message, read as text
    QTest::addColumn<QString>("field"); // the field's name, if it has one
    QTest::addColumn<QStringList>("buttons");
    QTest::addRow("new folder") << u"create"_qs << u"Yeni Klasör"_qs << QStringList{u"Yeni Klasör"_qs}
                                << u"Klasör adını girin"_qs << QStringList{u"İptal"_qs, u"Oluştur"_qs};
    QTest::addRow("rename") << u"rename"_qs << u"Yeniden Adlandır"_qs << QStringList{u"Yeniden Adlandır"_qs}
                            << u"Yeni ismi girin"_qs << QStringList{u"İptal"_qs, u"Kaydet"_qs};
    QTest::addRow("delete a file") << u"delete"_qs << u"Silmek İstediğinize Emin Misiniz?"_qs
                                   << QStringList{u"Silmek İstediğinize Emin Misiniz?"_qs,
                                          u"Bu dosyayı kalıcı olarak silmek istediğinize emin misiniz?"_qs}
                                   << QString() << QStringList{u"İptal"_qs, u"Evet, Sil"_qs};
    // No title: named by its question.
    const QString replace = u"'rapor.pdf' bu klasörde zaten var. Değiştirilsin mi?"_qs;
    QTest::addRow("replace") << u"replace"_qs << replace << QStringList{replace} << QString()
                             << QStringList{u"İptal"_qs, u"Değiştir"_qs};
    const QString quit = u"Aktarımlar sürüyor. Çıkılsın mı?"_qs;
    QTest::addRow("quit while transfers run")
        << u"quit"_qs << quit << QStringList{quit} << QString() << QStringList{u"İptal"_qs, u"Çık"_qs};
}

void TestAccessibilityView::dialogs()
{
    QFETCH(QString, question);
    QFETCH(QString, name);
    QFETCH(QStringList, texts);
    QFETCH(QString, field);
    QFETCH(QStringList, buttons);
    startWith(listingJson({}, {}, {{u"rapor.pdf"_qs, 1024}}));
    QTemporaryDir into;
    QObject *dialog = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"promptDialog"_qs);
    if (question == u"create") {
        m_view->state()->createFolder();
    } else if (question == u"rename") {
        m_view->state()->renameItem(u"rapor.pdf"_qs, u"rapor.pdf"_qs);
    } else if (question == u"delete") {
        m_view->state()->deleteItem(u"rapor.pdf"_qs, false);
    } else if (question == u"replace") {
        QFile existing(into.filePath(u"rapor.pdf"_qs));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
        m_view->state()->downloadFile(u"rapor.pdf"_qs, u"rapor.pdf"_qs);
    } else {
        ScriptedAnswer silent{200, {{"Content-Type", "application/octet-stream"}}, QByteArray(1024, 'r'), {}};
        silent.mode = ScriptedAnswer::Mode::HalfThenSilent;
        m_server->enqueue(silent);
        m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
        m_view->state()->downloadFile(u"rapor.pdf"_qs, u"rapor.pdf"_qs);
        QTRY_VERIFY(m_view->state()->transfers()->busy());
        dialog = m_view->window()->findChild<QObject *>(u"quitDialog"_qs);
        QVERIFY(dialog);
        m_view->window()->close();
    }
    QTRY_VERIFY(dialog->property("opened").toBool());

    const QList<Node> shown = visible(QAccessible::Dialog);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().name, name);
    for (const QString &text : texts)
        QVERIFY2(hasVisible(QAccessible::StaticText, text), qPrintable(text));
    // The field is read by its placeholder, once.
    QList<Node> fields = visible(QAccessible::EditableText);
    QCOMPARE(fields.size(), field.isNull() ? 0 : 1);
    if (!field.isNull()) {
        QCOMPARE(fields.first().name, field);
        QCOMPARE(fields.first().description, QString());
    }
    for (const QString &button : buttons)
        QVERIFY2(hasVisible(QAccessible::Button, button), qPrintable(button));
    QTest::keyClick(m_view->window(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    m_view->state()->transfers()->cancelAll();
}

// Each message raises an alert from an alert item named by the message, in
// the order shown, and that item shows afresh: AT-SPI hears of an alert only
// as it becomes showing, and a message while another is on show is no less
// a message.
void TestAccessibilityView::statusMessagesAreAlerts()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    QCOMPARE(alerts.size(), 0);
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_view->state()->reload();
    const QString failed = u"Dosyalar yüklenirken hata oluştu."_qs;
    QTRY_COMPARE(alerts, (QList<Alert>{{QAccessible::AlertMessage, failed}}));
    QCOMPARE(shownAlerts, QStringList{failed});
    QVERIFY(hasVisible(QAccessible::AlertMessage, failed));

    // The same message again is announced again, while the first is on show.
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_view->state()->reload();
    QTRY_COMPARE(alerts.size(), 2);
    QCOMPARE(alerts.at(1), (Alert{QAccessible::AlertMessage, failed}));
    QCOMPARE(shownAlerts, (QStringList{failed, failed}));
}

// One download, one announcement of how it ended: the snack bar's, which
// says where the file went; its row in the panel says nothing more.
void TestAccessibilityView::finishedTransfersAreAlerts()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 5}, {u"b.txt"_qs, 5}}));
    QTemporaryDir into;

    m_server->enqueue(ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "12345", {}});
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_view->state()->downloadFile(u"a.txt"_qs, u"a.txt"_qs);
    QTRY_COMPARE(m_messages->count(), 2);
    QVERIFY(messages().last().startsWith(u"Dosya indirildi: "_qs));

    m_server->enqueue(ScriptedAnswer::json("{}", 404));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_view->state()->downloadFile(u"b.txt"_qs, u"b.txt"_qs);
    QTRY_COMPARE(m_messages->count(), 4);
    QCOMPARE(messages().last(), u"İndirme başarısız."_qs);
    QTRY_VERIFY(!m_view->state()->transfers()->busy());

    QList<Alert> expected;
    for (const QString &message : messages())
        expected.append({QAccessible::AlertMessage, message});
    // The snack bar shows them one after the other.
    QTRY_COMPARE_WITH_TIMEOUT(alerts, expected, 20000);
    QCOMPARE(shownAlerts, messages());
}

// A batch's summary gives counts only: each file's row says how it ended,
// once, and not again when the panel comes back for a later transfer.
void TestAccessibilityView::batchUploadAnnouncesEachFileOnce()
{
    startWith(listingJson({}, {}));
    m_view->state()->transfers()->setLingerMs(0);
    QTemporaryDir from;
    QList<PickedFile> files;
    for (const QString &name : {u"a.txt"_qs, u"b.txt"_qs}) {
        QFile file(from.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("12345") == 5);
        files.append({file.fileName(), name});
    }
    m_dialogs->fileLists.enqueue(DialogOutcome<QList<PickedFile>>::chosen(files));
    m_server->enqueue(ScriptedAnswer::json("{}"));
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {}, {{u"a.txt"_qs, 5}})));
    m_view->state()->uploadFile();
    QTRY_COMPARE(m_messages->count(), 2);
    QTRY_COMPARE(m_view->state()->transfers()->count(), 0);
    QTRY_VERIFY(!m_view->isShown(u"transfersPanel"_qs));
    // Both go at once: which of them meets the failing answer is not fixed.
    QStringList ends = shownAlerts.filter(u".txt: "_qs);
    ends.sort();
    const QStringList aDone{u"a.txt: Tamamlandı"_qs, u"b.txt: Başarısız"_qs};
    const QStringList bDone{u"a.txt: Başarısız"_qs, u"b.txt: Tamamlandı"_qs};
    QVERIFY2(ends == aDone || ends == bDone, qPrintable(ends.join(u" | "_qs)));
    QCOMPARE(alerts.size(), shownAlerts.size());

    // The panel back for a download: the old ends are not read again.
    QTemporaryDir into;
    ScriptedAnswer silent{200, {{"Content-Type", "application/octet-stream"}}, "12345", {}};
    silent.mode = ScriptedAnswer::Mode::HalfThenSilent;
    m_server->enqueue(silent);
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_view->state()->downloadFile(u"a.txt"_qs, u"a.txt"_qs);
    QTRY_VERIFY(m_view->isShown(u"transfersPanel"_qs));
    QTRY_COMPARE(m_messages->count(), 3); // "İndiriliyor..."
    QCOMPARE(shownAlerts.filter(u".txt: "_qs).size(), 2);
    m_view->state()->transfers()->cancelAll();
    QTRY_VERIFY(!m_view->state()->transfers()->busy());
}

// Selected rows are selected to a screen reader, the count changed by a key
// is announced, and the selection bar's controls are named buttons.
void TestAccessibilityView::selectionIsHeard()
{
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1024}}));
    QTRY_COMPARE(m_view->rowTitles().size(), 2);
    m_view->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
    const auto selectedRows = [this] {
        QStringList names;
        for (const Node &node : visible(QAccessible::ListItem)) {
            if (node.accessible->state().selected)
                names << node.name;
        }
        return names;
    };
    QCOMPARE(selectedRows(), QStringList{});
    QVERIFY(!hasVisible(QAccessible::Button, u"Seçimi temizle"_qs));

    QTest::keyClick(m_view->window(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (QStringList{u"Belgeler, klasör"_qs, u"rapor.pdf, dosya, 1.00 KB"_qs}));
    QTest::keyClick(m_view->window(), Qt::Key_Space, Qt::ControlModifier); // the current row, Belgeler
    QCOMPARE(selectedRows(), QStringList{u"rapor.pdf, dosya, 1.00 KB"_qs});
    for (const QString &button : {u"İndir"_qs, u"Sil"_qs, u"Seçimi temizle"_qs})
        QVERIFY2(hasVisible(QAccessible::Button, button), qPrintable(button));
    QTest::keyClick(m_view->window(), Qt::Key_Escape);
    QCOMPARE(selectedRows(), QStringList{});
    const QStringList heard{u"2 öğe seçili"_qs, u"1 öğe seçili"_qs, u"Seçim temizlendi"_qs};
    QCOMPARE(shownAlerts, heard);
    QList<Alert> expected;
    for (const QString &text : heard)
        expected.append({QAccessible::AlertMessage, text});
    QCOMPARE(alerts, expected);
}

QTEST_MAIN(TestAccessibilityView)
#include "tst_accessibility_view.moc"
