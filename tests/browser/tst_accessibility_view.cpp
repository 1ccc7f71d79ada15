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
};

/// The alert events raised while a test runs, as (role, name) of their source.
QList<QPair<QAccessible::Role, QString>> alerts;

void recordAlerts(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Alert)
        return;
    QAccessibleInterface *source = event->accessibleInterface();
    QVERIFY(source);
    alerts.append({source->role(), source->text(QAccessible::Name)});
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
    void dialogs_data();
    void dialogs();
    void statusMessagesAreAlerts();
    void finishedTransfersAreAlerts();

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
    out.append(
        {node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description), bool(node->state().invisible)});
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
    QTRY_VERIFY(hasVisible(QAccessible::Indicator, u"Yükleniyor"_qs));
    m_server->answerHeld(0, ScriptedAnswer::json(listingJson({}, {})));
    QTRY_VERIFY(hasVisible(QAccessible::StaticText, u"Bu klasör boş."_qs));
    QVERIFY(!hasVisible(QAccessible::Indicator, u"Yükleniyor"_qs));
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
}

void TestAccessibilityView::dialogs_data()
{
    QTest::addColumn<bool>("confirmation");
    QTest::addColumn<QStringList>("texts"); // title and message, read as text
    QTest::addColumn<QString>("field"); // the field's name, if it has one
    QTest::addColumn<QStringList>("buttons");
    QTest::addRow("new folder") << false << QStringList{u"Yeni Klasör"_qs} << u"Klasör adını girin"_qs
                                << QStringList{u"İptal"_qs, u"Oluştur"_qs};
    QTest::addRow("delete a file") << true
                                   << QStringList{u"Silmek İstediğinize Emin Misiniz?"_qs,
                                          u"Bu dosyayı kalıcı olarak silmek istediğinize emin misiniz?"_qs}
                                   << QString() << QStringList{u"İptal"_qs, u"Evet, Sil"_qs};
}

void TestAccessibilityView::dialogs()
{
    QFETCH(bool, confirmation);
    QFETCH(QStringList, texts);
    QFETCH(QString, field);
    QFETCH(QStringList, buttons);
    startWith(listingJson({}, {}, {{u"rapor.pdf"_qs, 1024}}));
    if (confirmation)
        m_view->state()->deleteItem(u"rapor.pdf"_qs, false);
    else
        m_view->state()->createFolder();
    QObject *dialog = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"promptDialog"_qs);
    QTRY_VERIFY(dialog->property("opened").toBool());

    QVERIFY(!visible(QAccessible::Dialog).isEmpty());
    for (const QString &text : texts)
        QVERIFY2(hasVisible(QAccessible::StaticText, text), qPrintable(text));
    if (!field.isNull())
        QVERIFY(hasVisible(QAccessible::EditableText, field));
    for (const QString &button : buttons)
        QVERIFY2(hasVisible(QAccessible::Button, button), qPrintable(button));
    QTest::keyClick(m_view->window(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

// Each message raises an alert from an alert item named by the message, in
// the order shown.
void TestAccessibilityView::statusMessagesAreAlerts()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    QCOMPARE(alerts.size(), 0);
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_view->state()->reload();
    using Alert = QPair<QAccessible::Role, QString>;
    QTRY_COMPARE(alerts, (QList<Alert>{{QAccessible::AlertMessage, u"Dosyalar yüklenirken hata oluştu."_qs}}));
    QVERIFY(hasVisible(QAccessible::AlertMessage, u"Dosyalar yüklenirken hata oluştu."_qs));

    // The same message again is announced again.
    m_server->enqueue(ScriptedAnswer::json("{}", 500));
    m_view->state()->reload();
    QTRY_COMPARE(alerts.size(), 2);
    QCOMPARE(alerts.at(1), (Alert{QAccessible::AlertMessage, u"Dosyalar yüklenirken hata oluştu."_qs}));
}

// A transfer's end is announced from its row in the panel, beside the
// snack bar's own message.
void TestAccessibilityView::finishedTransfersAreAlerts()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 5}, {u"b.txt"_qs, 5}}));
    QTemporaryDir into;
    using Alert = QPair<QAccessible::Role, QString>;

    m_server->enqueue(ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "12345", {}});
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_view->state()->downloadFile(u"a.txt"_qs, u"a.txt"_qs);
    QTRY_VERIFY(alerts.contains(Alert{QAccessible::AlertMessage, u"a.txt: Tamamlandı"_qs}));

    m_server->enqueue(ScriptedAnswer::json("{}", 404));
    m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
    m_view->state()->downloadFile(u"b.txt"_qs, u"b.txt"_qs);
    QTRY_VERIFY(alerts.contains(Alert{QAccessible::AlertMessage, u"b.txt: Başarısız"_qs}));
    QTRY_VERIFY(alerts.contains(Alert{QAccessible::AlertMessage, u"İndirme başarısız."_qs}));
}

QTEST_MAIN(TestAccessibilityView)
#include "tst_accessibility_view.moc"
