/*
 * Checks the dialogs that create, rename and delete entries, from the button or menu entry that
 * opens them to the request sent and the message shown. The tests start from the same root, one
 * folder and one file, loaded by startAtRoot. Most then call open, which returns once the dialog
 * has finished opening; two start the question directly on the view's state. Answers are scripted
 * before the yes button is clicked. The root listing counts as the first request, so a total of 1
 * means that nothing was sent and request 1, counted from 0, is the change.
 */
#include "listing_json.h"
#include "view_test_case.h"

#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>

// References the statically linked QML plugin, so that the linker keeps it in this executable.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// One row of each kind, because folders and files have different menus and different questions
// before a delete. The constant is built before main runs, so before there is an application
// object.
const QByteArray rootListing = listingJson({}, {u"Belgeler"_qs}, {{u"not.txt"_qs, 10}});
// Compared with the dialog letter by letter, blank line included.
const QString folderWarning = QStringLiteral("DİKKAT! Bu klasörü silerseniz, içindeki tüm dosyalar ve alt klasörler "
                                             "de KALICI olarak silinecektir.\n\nOnaylıyor musunuz?");
const QString fileQuestion = QStringLiteral("Bu dosyayı kalıcı olarak silmek istediğinize emin misiniz?");

// What brings a dialog up, and for which row. Deleting is split into folder and file because the
// two ask different questions.
enum class Opener { NewFolder, RenameFolder, DeleteFolder, DeleteFile };

} // namespace

// Needed for Opener to be a test-data column; it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Opener)

class TestManageView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rowMenuEntries_data();
    void rowMenuEntries();
    void dialogsAsShown_data();
    void dialogsAsShown();
    void cancelSendsNothing_data();
    void cancelSendsNothing();
    void enterDoesNotConfirm();
    void namesAreTrimmed_data();
    void namesAreTrimmed();
    void outcomes_data();
    void outcomes();
    void promptsAskedTogetherComeOneAfterAnother();
    void renameShowsHiddenCharacters_data();
    void renameShowsHiddenCharacters();
    void toolTipHidesWhenDialogOpens();

private:
    void startAtRoot();
    void open(Opener opener);
    // The same object serves all the questions, so a test tells them apart by title, not by the
    // object it gets.
    QObject *dialog() const;
};

void TestManageView::init()
{
    openSession();
}

void TestManageView::cleanup()
{
    closeSession();
}

void TestManageView::startAtRoot()
{
    startWith(rootListing);
    // Waits for the rows themselves, because what follows looks them up by name and clicks on
    // them.
    QTRY_COMPARE(m_view->rowTitles(), (QStringList{u"Belgeler"_qs, u"not.txt"_qs}));
}

QObject *TestManageView::dialog() const
{
    return m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"promptDialog"_qs);
}

void TestManageView::open(Opener opener)
{
    // Opens the row's menu through its button and clicks the entry named "menu_" plus the value. A
    // check that fails in here leaves only the lambda; the wait at the end of open then fails as
    // well.
    auto menuEntry = [&](const QString &row, const QString &value) {
        QObject *menu = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"rowMenu"_qs);
        QTRY_VERIFY(!menu->property("visible").toBool()); // a closing menu takes the next press for itself
        m_view->click(ViewHarness::findIn(m_view->row(row), u"rowMenuButton"_qs));
        // Click only once the menu has finished opening: its items move while it grows.
        QTRY_VERIFY(menu->property("opened").toBool());
        m_view->click(u"menu_"_qs + value);
    };
    switch (opener) {
    case Opener::NewFolder:
        m_view->click(u"newFolderButton"_qs);
        break;
    case Opener::RenameFolder:
        menuEntry(u"Belgeler"_qs, u"rename"_qs);
        break;
    case Opener::DeleteFolder:
        menuEntry(u"Belgeler"_qs, u"delete"_qs);
        break;
    case Opener::DeleteFile:
        menuEntry(u"not.txt"_qs, u"delete"_qs);
        break;
    }
    // Waits for the end of the opening transition, so that callers can read and click the dialog
    // straight away.
    QTRY_VERIFY(dialog()->property("opened").toBool());
}

// Only a file can be downloaded from its menu; the other two entries are the same for both rows.
void TestManageView::rowMenuEntries_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("icons");
    QTest::addRow("folder row") << u"Belgeler"_qs << QStringList{u"Yeniden Adlandır"_qs, u"Sil"_qs}
                                << QStringList{u"edit"_qs, u"delete"_qs};
    QTest::addRow("file row") << u"not.txt"_qs << QStringList{u"İndir"_qs, u"Yeniden Adlandır"_qs, u"Sil"_qs}
                              << QStringList{u"download"_qs, u"edit"_qs, u"delete"_qs};
}

// Entries in order, icon before label; closing the menu chooses nothing.
void TestManageView::rowMenuEntries()
{
    QFETCH(QString, row);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, icons);
    startAtRoot();

    m_view->click(ViewHarness::findIn(m_view->row(row), u"rowMenuButton"_qs));
    QObject *menu = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"rowMenu"_qs);
    QTRY_VERIFY(menu->property("opened").toBool());
    // The entries are gathered with their height on the screen and sorted by it. Taken in lookup
    // order, they would always seem to be in the right order.
    QList<QPair<qreal, QQuickItem *>> entries;
    for (const QString &value : {u"download"_qs, u"rename"_qs, u"delete"_qs}) {
        // An entry that does not apply to the row may be absent or folded to no height; both count
        // as not shown.
        if (QQuickItem *item = m_view->find(u"menu_"_qs + value); item && item->height() > 0)
            entries.append({item->mapToScene({0, 0}).y(), item});
    }
    // Compares the position only; the pairs' own order would fall back on pointer values.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList shownLabels;
    QStringList shownIcons;
    for (const auto &[y, item] : entries) {
        shownLabels << item->property("text").toString();
        shownIcons << item->property("iconName").toString();
        // MixedCase leaves the letters as the label has them, where a style might show them in
        // capitals.
        QCOMPARE(item->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    }
    QCOMPARE(shownLabels, labels);
    QCOMPARE(shownIcons, icons);

    QTest::keyClick(m_view->window(), Qt::Key_Escape);
    // Rename is in both menus, so its disappearance shows that the menu has closed, whichever row
    // it was for.
    QTRY_VERIFY(!m_view->isShown(u"menu_rename"_qs));
    expectNothingSentAfter(1);
    QVERIFY(!dialog()->property("visible").toBool());
    QCOMPARE(m_messages->count(), 0);
}

// A dialog has either a field or a message. The delete rows leave field and placeholder null and
// give a message, the others the reverse.
void TestManageView::dialogsAsShown_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fieldText"); // null: no field
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("message"); // null: no message
    QTest::addColumn<QString>("acceptLabel");
    QTest::addRow("new folder") << Opener::NewFolder << u"Yeni Klasör"_qs << u""_qs << u"Klasör adını girin"_qs
                                << QString() << u"Oluştur"_qs;
    QTest::addRow("rename") << Opener::RenameFolder << u"Yeniden Adlandır"_qs << u"Belgeler"_qs << u"Yeni ismi girin"_qs
                            << QString() << u"Kaydet"_qs;
    QTest::addRow("delete folder") << Opener::DeleteFolder << u"Silmek İstediğinize Emin Misiniz?"_qs << QString()
                                   << QString() << folderWarning << u"Evet, Sil"_qs;
    QTest::addRow("delete file") << Opener::DeleteFile << u"Silmek İstediğinize Emin Misiniz?"_qs << QString()
                                 << QString() << fileQuestion << u"Evet, Sil"_qs;
}

void TestManageView::dialogsAsShown()
{
    QFETCH(Opener, opener);
    QFETCH(QString, title);
    QFETCH(QString, fieldText);
    QFETCH(QString, placeholder);
    QFETCH(QString, message);
    QFETCH(QString, acceptLabel);
    startAtRoot();
    open(opener);

    QCOMPARE(dialog()->property("title").toString(), title);
    QCOMPARE(dialog()->property("modal").toBool(), true);
    // The null text decides which half is checked, and each half also makes sure that the other
    // part is not on show.
    if (fieldText.isNull()) {
        QVERIFY(!m_view->isShown(u"promptField"_qs));
        QCOMPARE(m_view->text(u"promptMessage"_qs), message);
    } else {
        QQuickItem *field = m_view->find(u"promptField"_qs);
        QVERIFY(field);
        QVERIFY(!m_view->isShown(u"promptMessage"_qs));
        QCOMPARE(field->property("text").toString(), fieldText);
        QCOMPARE(field->property("placeholderText").toString(), placeholder);
        // Polled, as the focus need not be there at the moment the dialog counts as opened.
        QTRY_VERIFY(field->hasActiveFocus());
    }
    QQuickItem *cancel = m_view->find(u"promptCancel"_qs);
    QQuickItem *accept = m_view->find(u"promptAccept"_qs);
    QCOMPARE(cancel->property("text").toString(), u"İptal"_qs);
    QCOMPARE(accept->property("text").toString(), acceptLabel);
    // The yes button is the one that stands out, "İptal" is the plain one and lies to its left.
    QVERIFY(cancel->property("flat").toBool());
    QVERIFY(accept->property("highlighted").toBool());
    QVERIFY(cancel->mapToScene({0, 0}).x() < accept->mapToScene({0, 0}).x());
    for (QQuickItem *button : {cancel, accept})
        QCOMPARE(button->property("font").value<QFont>().capitalization(), QFont::MixedCase);
}

void TestManageView::cancelSendsNothing_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<bool>("escape");
    // Three dialogs, each left in two ways, give six rows. The first element spells out std::pair,
    // which fixes the type of the list; the others can then be bare braces.
    for (const auto &[name, opener] : {std::pair{"new folder", Opener::NewFolder}, {"rename", Opener::RenameFolder},
             {"delete", Opener::DeleteFolder}}) {
        QTest::addRow("%s, İptal", name) << opener << false;
        QTest::addRow("%s, Escape", name) << opener << true;
    }
}

void TestManageView::cancelSendsNothing()
{
    QFETCH(Opener, opener);
    QFETCH(bool, escape);
    startAtRoot();
    open(opener);
    // Gives the cancel something to throw away. The delete dialog has no field and skips this.
    if (QQuickItem *field = m_view->find(u"promptField"_qs))
        field->setProperty("text", u"yazılan"_qs);
    if (escape)
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
    else
        m_view->click(u"promptCancel"_qs);
    QTRY_VERIFY(!dialog()->property("visible").toBool());
    expectNothingSentAfter(1);
    // Cancelling is no failure, so it must not be reported as one either.
    QCOMPARE(m_messages->count(), 0);
}

void TestManageView::enterDoesNotConfirm()
{
    startAtRoot();
    open(Opener::NewFolder);
    // Typed as keys and not set as a property, which also shows that the field had the focus.
    m_view->type(u"abc"_qs);
    QCOMPARE(m_view->find(u"promptField"_qs)->property("text").toString(), u"abc"_qs);
    // Return on the main block and Enter on the number pad are two different key codes; neither
    // may confirm.
    QTest::keyClick(m_view->window(), Qt::Key_Return);
    QTest::keyClick(m_view->window(), Qt::Key_Enter);
    expectNothingSentAfter(1);
    QVERIFY(dialog()->property("opened").toBool()); // a dialog that closes is no longer "opened"
}

// The body is what the form encoding makes of the trimmed name.
void TestManageView::namesAreTrimmed_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("body"); // null: nothing is sent
    // Nothing is left after trimming, so the dialog closes as if cancelled, without a message.
    QTest::addRow("folder of spaces") << Opener::NewFolder << u"   "_qs << QByteArray();
    // The outer spaces and the tab go, the inner space stays and is sent as "+". The ö is two
    // bytes in UTF-8, C3 B6.
    QTest::addRow("folder padded") << Opener::NewFolder << u"  Yeni Klasör \t"_qs
                                   << QByteArray("action=create_folder&path=&folder_name=Yeni+Klas%C3%B6r");
    QTest::addRow("rename emptied") << Opener::RenameFolder << QString() << QByteArray();
    // An unchanged name is sent all the same; only an empty one is dropped.
    QTest::addRow("rename unchanged") << Opener::RenameFolder << u"Belgeler"_qs
                                      << QByteArray("action=rename&path=Belgeler&new_name=Belgeler");
    QTest::addRow("rename padded") << Opener::RenameFolder << u" Evrak "_qs
                                   << QByteArray("action=rename&path=Belgeler&new_name=Evrak");
}

void TestManageView::namesAreTrimmed()
{
    QFETCH(Opener, opener);
    QFETCH(QString, typed);
    QFETCH(QByteArray, body);
    startAtRoot();
    // A refused change is not followed by a reload, so the total stays at two requests.
    m_server->setDefaultAnswer(ScriptedAnswer::json(R"({"status":"error"})"));
    open(opener);
    // Replaces whatever the field was filled with, so for a rename the old name is gone.
    m_view->find(u"promptField"_qs)->setProperty("text", typed);
    m_view->click(u"promptAccept"_qs);
    QTRY_VERIFY(!dialog()->property("visible").toBool());

    // A null body stands for no request at all, which is not the same as a request without
    // content.
    if (body.isNull()) {
        expectNothingSentAfter(1);
        QCOMPARE(m_messages->count(), 0);
    } else {
        QTRY_COMPARE(m_server->requests().size(), 2);
        QCOMPARE(m_server->requests().at(1).body, body);
    }
}

// The message depends on the kind of change and on whether it worked; the server's answers carry
// no text of their own.
void TestManageView::outcomes_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addRow("create ok") << Opener::NewFolder << true << u"Klasör oluşturuldu."_qs;
    QTest::addRow("create refused") << Opener::NewFolder << false << u"Klasör oluşturulamadı."_qs;
    QTest::addRow("rename ok") << Opener::RenameFolder << true << u"İsim değiştirildi."_qs;
    QTest::addRow("rename refused") << Opener::RenameFolder << false << u"İsim değiştirilemedi."_qs;
    QTest::addRow("delete folder ok") << Opener::DeleteFolder << true << u"Öğe silindi."_qs;
    QTest::addRow("delete file refused") << Opener::DeleteFile << false << u"Silme başarısız oldu."_qs;
}

// Success: its message, then a reload through the busy indicator. Failure:
// its message, and the rows stay as they were.
void TestManageView::outcomes()
{
    QFETCH(Opener, opener);
    QFETCH(bool, success);
    QFETCH(QString, message);
    startAtRoot();
    open(opener);
    // The create and rename dialogs need a name or nothing would be sent; a delete has no field to
    // fill.
    if (QQuickItem *field = m_view->find(u"promptField"_qs))
        field->setProperty("text", u"Yeni"_qs);

    m_server->enqueue(ScriptedAnswer::json(success ? R"({"status":"success"})" : R"({"status":"error"})"));
    // A reload would be over too quickly to see the busy indicator. Held back like this, it stays
    // under way until the test answers it.
    ScriptedAnswer hold;
    hold.mode = ScriptedAnswer::Mode::NeverAnswer;
    m_server->enqueue(hold); // the reload, if any
    m_view->click(u"promptAccept"_qs);

    // The message arrives by signal and is also shown in the snack bar; the two must agree.
    QTRY_COMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->first().first().toString(), message);
    QTRY_COMPARE(m_view->text(u"snackBarText"_qs), message);
    if (success) {
        // One held request means that the reload has reached the server and is waiting there.
        QTRY_COMPARE(m_server->heldCount(), 1);
        QCOMPARE(m_server->requests().last().body, QByteArray("action=list&path="));
        QVERIFY(m_view->isShown(u"busyIndicator"_qs));
        // Answers the held reload with other rows than before, so the new titles can only come
        // from it.
        m_server->answerHeld(0, ScriptedAnswer::json(listingJson({}, {u"Yeni"_qs})));
        QTRY_COMPARE(m_view->rowTitles(), QStringList{u"Yeni"_qs});
    } else {
        // The root listing and the refused change. The held answer queued for a reload is left
        // unused.
        expectNothingSentAfter(2);
        QVERIFY(!m_view->isShown(u"busyIndicator"_qs));
        QCOMPARE(m_view->rowTitles(), (QStringList{u"Belgeler"_qs, u"not.txt"_qs}));
    }
}

// Two flows asking at once: the second question waits for the first to be
// answered, then shows with its own text, and each answer reaches its flow.
void TestManageView::promptsAskedTogetherComeOneAfterAnother()
{
    startAtRoot();
    m_server->setDefaultAnswer(ScriptedAnswer::json(R"({"status":"error"})"));
    // Both calls return without waiting for the user, which is what puts two questions up at once.
    m_view->state()->createFolder();
    m_view->state()->renameItem(u"not.txt"_qs, u"not.txt"_qs);
    QTRY_VERIFY(dialog()->property("opened").toBool());
    // The question asked first is shown first.
    QCOMPARE(dialog()->property("title").toString(), u"Yeni Klasör"_qs);
    m_view->find(u"promptField"_qs)->setProperty("text", u"A"_qs);
    m_view->click(u"promptAccept"_qs);

    QTRY_COMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(1).body, QByteArray("action=create_folder&path=&folder_name=A"));
    // The title is polled before "opened": the dialog object is shared, and "opened" could still
    // be true of the first question.
    QTRY_COMPARE(dialog()->property("title").toString(), u"Yeniden Adlandır"_qs);
    QTRY_VERIFY(dialog()->property("opened").toBool());
    // The second question brings its own text; the A typed into the first must not be left in the
    // field.
    QCOMPARE(m_view->find(u"promptField"_qs)->property("text").toString(), u"not.txt"_qs);
    m_view->click(u"promptCancel"_qs);
    QTRY_VERIFY(!dialog()->property("visible").toBool());
    expectNothingSentAfter(2);
    QCOMPARE(m_messages->count(), 1); // the refused create only
}

// The entry's name has a zero-width space between "do" and "cs", which nobody could see in a
// field. It is shown as the mark ⟨U+200B⟩.
void TestManageView::renameShowsHiddenCharacters_data()
{
    QTest::addColumn<QString>("typed"); // null: left as shown
    QTest::addColumn<QByteArray>("newName"); // as sent
    // E2 80 8B is U+200B in UTF-8: the real character goes out, not the mark that stood for it in
    // the field.
    QTest::addRow("left as shown sends the entry's own name") << QString() << QByteArray("do%E2%80%8Bcs");
    QTest::addRow("hidden character taken out") << u"docs"_qs << QByteArray("docs");
    // Once the text was edited, the mark is sent as the plain characters it consists of: ⟨ is E2
    // 9F A8, + is 2B and ⟩ is E2 9F A9.
    QTest::addRow("edited around the mark") << u"do⟨U+200B⟩cs2"_qs << QByteArray("do%E2%9F%A8U%2B200B%E2%9F%A9cs2");
}

// The field shows the name as the row does, so the user sees what is
// renamed; confirming it unchanged still renames the entry to its own name.
void TestManageView::renameShowsHiddenCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, newName);
    startAtRoot();
    m_server->setDefaultAnswer(ScriptedAnswer::json(R"({"status":"error"})"));
    // Asked for directly on the state, as the root on show has no entry of this name.
    m_view->state()->renameItem(u"do\u200Bcs"_qs, u"do\u200Bcs"_qs);
    QTRY_VERIFY(dialog()->property("opened").toBool());
    QCOMPARE(m_view->find(u"promptField"_qs)->property("text").toString(), u"do⟨U+200B⟩cs"_qs);
    // Null leaves the field untouched, which is the case where the name must come back unchanged.
    if (!typed.isNull())
        m_view->find(u"promptField"_qs)->setProperty("text", typed);
    m_view->click(u"promptAccept"_qs);
    QTRY_COMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(1).body, "action=rename&path=do%E2%80%8Bcs&new_name=" + newName);
}

// The pointer rests on the button that opened the dialog: its tool tip,
// still due from the hover, must not come up over the dialog.
void TestManageView::toolTipHidesWhenDialogOpens()
{
    startAtRoot();
    QQuickItem *button = m_view->find(u"newFolderButton"_qs);
    button->setProperty("hoverEnabled", true); // the offscreen platform turns hover effects off
    const QPoint center = button->mapToScene({button->width() / 2, button->height() / 2}).toPoint();
    QTest::mouseMove(m_view->window(), center);
    // The hover has to be registered before the click, since it is what starts the tip's delay.
    QTRY_VERIFY(button->property("hovered").toBool());
    QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, center); // before the tip's delay is over
    QTRY_VERIFY(dialog()->property("opened").toBool());
    // The tip's timer, started by the hover with the tip's own delay, runs out
    // before this one (coarse timers may be up to 5% late).
    const int delay = QQmlProperty::read(button, u"ToolTip.delay"_qs, qmlContext(button)).toInt();
    // A delay of 0, which is also what a failed read gives, would make the wait below end at once
    // and prove nothing.
    QVERIFY(delay > 0);
    QTimer tipDue;
    tipDue.setSingleShot(true);
    tipDue.setTimerType(Qt::PreciseTimer);
    QSignalSpy due(&tipDue, &QTimer::timeout);
    // A tenth on top: for a delay of 500 ms this fires after 550, while a coarse timer is at most
    // 25 late and so done by 525.
    tipDue.start(delay + delay / 10);
    // wait gives up after five seconds by default, so this holds only for a tip delay below about
    // four and a half.
    QVERIFY(due.wait());
    QVERIFY(!m_view->openPopup("QQuickToolTip"));

    // Once the dialog is gone, the tip shows again for the button under the pointer.
    m_view->click(u"promptCancel"_qs);
    QTRY_VERIFY(!dialog()->property("visible").toBool());
    // One pixel further on, so that the window gets a real move and the button a new hover.
    QTest::mouseMove(m_view->window(), center + QPoint(1, 0));
    QObject *tip = nullptr;
    // The second pair of parentheses marks the assignment as intended; the tip is kept for the
    // check of its text.
    QTRY_VERIFY((tip = m_view->openPopup("QQuickToolTip")));
    QCOMPARE(tip->property("text").toString(), u"Yeni Klasör"_qs);
}

// The moc output is included after the class, because the class with Q_OBJECT is defined in this
// .cpp.
QTEST_MAIN(TestManageView)
#include "tst_manage_view.moc"
