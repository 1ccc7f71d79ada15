/*
 * Drives the real window with synthetic key and mouse events and checks which row is current,
 * which item has the focus and which requests reached the scripted server. A test first loads a
 * root listing through startWith, which also waits for the list to take the focus; keys pressed
 * earlier could be lost. Answers to later requests are queued before the key or click that causes
 * them. The root listing is itself a request, so a count of 1 means that nothing has been sent
 * since the start, and request 1, counted from 0, is the first one the user caused.
 */
#include "listing_json.h"
#include "view_test_case.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin has to be referenced from the executable, or the linker drops it
// and the QML import fails at run time.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// One key press as a test-data value. The modifiers default to none, so a plain key is written
// Key{Qt::Key_F2}; press casts the int back to Qt::Key.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Forty names, "klasör 00" to "klasör 39". The padding to two digits makes name order and number
// order agree: unpadded, "klasör 10" would sort before "klasör 2".
const QStringList manyFolders = [] {
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("klasör %1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}();

} // namespace

// Lets Key, and with it QList<Key>, travel through addColumn and QFETCH. The macro must stand at
// global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Key)

/// The screen driven from the keyboard: the current row, type-ahead, Enter,
/// the shortcuts, the dialogs and the menu, and where the focus goes.
class TestKeyboardView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init and cleanup around each data row, not once per test function, and cleanup
    // also after a row that failed.
    void init();
    void cleanup();

    void walkRows_data();
    void walkRows();
    void typeAhead_data();
    void typeAhead();
    void enterAndBackRestoreTheRow_data();
    void enterAndBackRestoreTheRow();
    void shortcutsOpenTheirDialogs_data();
    void shortcutsOpenTheirDialogs();
    void refreshShortcuts_data();
    void refreshShortcuts();
    void reloadKeepsThePlace_data();
    void reloadKeepsThePlace();
    void transferShortcuts();
    void rowMenuFromKeyboard_data();
    void rowMenuFromKeyboard();
    void dialogKeys_data();
    void dialogKeys();
    void shortcutsSheet();
    void shortcutsWaitWhileADialogIsOpen();
    void doubleClickEntersOnce();
    void rightClickOpensTheRowMenu();
    void mouseBackButtonGoesBack();

private:
    // Hides the base class's function of the same name, so that a test here cannot start pressing
    // keys before the list has the focus.
    void startWith(const QByteArray &rootListing);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    QQuickItem *list() const { return m_view->findEvenHidden(u"entryList"_qs); }
    // Empty when the list has no current row.
    QString currentName() const;
    bool listHasFocus() const { return list()->hasActiveFocus(); }
    QObject *popup(const QString &name) const
    {
        // A popup is a QObject but not an Item, so it is looked up among the screen's object
        // children; the result is null if there is none of that name.
        return m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(name);
    }
    // Null while nothing in the window has the focus.
    QQuickItem *focused() const { return m_view->window()->activeFocusItem(); }

};

void TestKeyboardView::init()
{
    openSession();
}

void TestKeyboardView::cleanup()
{
    closeSession();
}

void TestKeyboardView::startWith(const QByteArray &rootListing)
{
    ViewTestCase::startWith(rootListing);
    // A failed check inside a called function returns from that function only. Without this test
    // the code would go on with a window that may not have loaded.
    if (QTest::currentTestFailed())
        return;
    // Items get active focus only in an active window, so the window is activated first and the
    // focus is polled afterwards.
    m_view->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
    QTRY_VERIFY(listHasFocus());
}

void TestKeyboardView::press(int key, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(m_view->window(), Qt::Key(key), modifiers);
}

QString TestKeyboardView::currentName() const
{
    // The property holds a null item when no row is current; reading the name through it would
    // crash.
    QQuickItem *row = list()->property("currentItem").value<QQuickItem *>();
    return row ? row->property("name").toString() : QString();
}

// The list is the forty folders followed by son.txt, so "klasör 00" is the top and son.txt the
// bottom. Moves past either end must stop there and not wrap round, unlike type-ahead.
void TestKeyboardView::walkRows_data()
{
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<QString>("current");
    QTest::addRow("first row after the load") << QList<Key>{} << u"klasör 00"_qs;
    QTest::addRow("down, down") << QList<Key>{{Qt::Key_Down}, {Qt::Key_Down}} << u"klasör 02"_qs;
    QTest::addRow("down, up") << QList<Key>{{Qt::Key_Down}, {Qt::Key_Up}} << u"klasör 00"_qs;
    QTest::addRow("up at the top stays") << QList<Key>{{Qt::Key_Up}} << u"klasör 00"_qs;
    QTest::addRow("end") << QList<Key>{{Qt::Key_End}} << u"son.txt"_qs;
    QTest::addRow("end, home") << QList<Key>{{Qt::Key_End}, {Qt::Key_Home}} << u"klasör 00"_qs;
    QTest::addRow("down at the bottom stays") << QList<Key>{{Qt::Key_End}, {Qt::Key_Down}} << u"son.txt"_qs;
    // Page down followed by page up must come back to the very row it started from, whatever the
    // height of a page is.
    QTest::addRow("page down, page up") << QList<Key>{{Qt::Key_PageDown}, {Qt::Key_PageUp}} << u"klasör 00"_qs;
    QTest::addRow("page up at the top") << QList<Key>{{Qt::Key_PageUp}} << u"klasör 00"_qs;
    QTest::addRow("page down at the bottom") << QList<Key>{{Qt::Key_End}, {Qt::Key_PageDown}} << u"son.txt"_qs;
}

// The keys move the current row, and the list scrolls to keep it in view.
void TestKeyboardView::walkRows()
{
    QFETCH(QList<Key>, keys);
    QFETCH(QString, current);
    // The file comes after the forty folders, which makes it the row End has to reach.
    startWith(listingJson({}, manyFolders, {{u"son.txt"_qs, 1}}));
    for (const Key &key : keys)
        press(key.key, key.modifiers);
    // Read once, without polling: the keys must have moved the current row by the time press
    // returns.
    QCOMPARE(currentName(), current);
    // A row's y and the list's contentY are both in content coordinates, so the visible part runs
    // from contentY to contentY plus the list's height. The row has to lie wholly inside it, with
    // half a pixel of leeway for rounding.
    QQuickItem *row = list()->property("currentItem").value<QQuickItem *>();
    const qreal top = list()->property("contentY").toReal();
    QVERIFY(row->y() >= top - 0.5);
    QVERIFY(row->y() + row->height() <= top + list()->height() + 0.5);
    QVERIFY(listHasFocus());
}

// The rows searched are Belgeler, İzmir, Müzik, Işık.png and masa.txt, with Belgeler current at
// the start.
void TestKeyboardView::typeAhead_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("current");
    QTest::addRow("one letter") << u"m"_qs << u"Müzik"_qs;
    QTest::addRow("capital letter") << u"M"_qs << u"Müzik"_qs;
    // "mm" is not looked up as a prefix, which no row has: the first m goes to Müzik, the second
    // steps on to masa.txt.
    QTest::addRow("same letter again steps on") << u"mm"_qs << u"masa.txt"_qs;
    // Müzik, then masa.txt, then past the end of the list and back to Müzik.
    QTest::addRow("same letter wraps round") << u"mmm"_qs << u"Müzik"_qs;
    // "m" alone stops at Müzik; with the "a" only masa.txt still fits, and the "s" must leave it
    // current.
    QTest::addRow("a longer prefix") << u"mas"_qs << u"masa.txt"_qs;
    QTest::addRow("dotted i finds capital dotted İ") << u"i"_qs << u"İzmir"_qs;
    // The plain i counts as the start of both İ and I: the first press goes to İzmir, the second
    // to Işık.png.
    QTest::addRow("i finds I too") << u"ii"_qs << u"Işık.png"_qs;
    // The first i fits İzmir too; "iş" rules it out, so the row has to change while the prefix
    // grows.
    QTest::addRow("prefix with Turkish letters") << u"işı"_qs << u"Işık.png"_qs;
    QTest::addRow("no match keeps the row") << u"x"_qs << u"Belgeler"_qs;
}

void TestKeyboardView::typeAhead()
{
    QFETCH(QString, typed);
    QFETCH(QString, current);
    startWith(listingJson({}, {u"Belgeler"_qs, u"İzmir"_qs, u"Müzik"_qs}, {{u"Işık.png"_qs, 1}, {u"masa.txt"_qs, 2}}));
    for (const QChar c : typed) {
        const QString text(c);
        // The letter travels as the event's text, with no usable key code, so the search has to
        // work from the text. Letters such as ş and ı do not fit the char that keyClick accepts.
        QTest::sendKeyEvent(QTest::KeyAction::Click, m_view->window(), Qt::Key_unknown, text, Qt::NoModifier);
    }
    QCOMPARE(currentName(), current);
    QCOMPARE(m_server->requests().size(), 1); // letters are not shortcuts
}

// Three ways back that must behave the same, at the root as well as below it.
void TestKeyboardView::enterAndBackRestoreTheRow_data()
{
    QTest::addColumn<Key>("back");
    QTest::addRow("Backspace") << Key{Qt::Key_Backspace};
    QTest::addRow("Alt+Left") << Key{Qt::Key_Left, Qt::AltModifier};
    QTest::addRow("Alt+Up") << Key{Qt::Key_Up, Qt::AltModifier};
}

// Enter goes into the current folder (its first row current); going back
// makes the folder just left the current row again.
void TestKeyboardView::enterAndBackRestoreTheRow()
{
    QFETCH(Key, back);
    startWith(listingJson({}, {u"Arşiv"_qs, u"Belgeler"_qs, u"Müzik"_qs}));
    press(Qt::Key_Down);
    QCOMPARE(currentName(), u"Belgeler"_qs);

    // Queued before Enter is pressed, because the request goes out as a result of the key.
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2023"_qs, u"2024"_qs})));
    press(Qt::Key_Return);
    // Waits for the request to arrive before request 1 is read; until then that index is out of
    // range.
    QTRY_COMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(1).body, QByteArray("action=list&path=Belgeler"));
    QTRY_COMPARE(m_view->rowTitles(), (QStringList{u"2023"_qs, u"2024"_qs}));
    QCOMPARE(currentName(), u"2023"_qs);
    QTRY_VERIFY(listHasFocus());

    // Going back asks the server for the root again, so that listing needs an answer of its own.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Arşiv"_qs, u"Belgeler"_qs, u"Müzik"_qs})));
    press(back.key, back.modifiers);
    QTRY_COMPARE(m_server->requests().size(), 3);
    QCOMPARE(m_server->requests().at(2).body, QByteArray("action=list&path="));
    // The folder being left shows two rows and the root three, so the number alone tells that the
    // root is on show again.
    QTRY_COMPARE(m_view->rowTitles().size(), 3);
    QCOMPARE(currentName(), u"Belgeler"_qs);
    QTRY_VERIFY(listHasFocus());

    // At the root the back keys send nothing.
    press(back.key, back.modifiers);
    // The three are the root, Belgeler and the root again.
    expectNothingSentAfter(3);
}

void TestKeyboardView::shortcutsOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("row"); // made current first
    QTest::addColumn<Key>("shortcut");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field"); // the text in the field, if it has one
    QTest::addRow("Ctrl+Shift+N") << u"Belgeler"_qs << Key{Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier}
                                  << u"Yeni Klasör"_qs << u""_qs;
    QTest::addRow("F2 on a folder") << u"Belgeler"_qs << Key{Qt::Key_F2} << u"Yeniden Adlandır"_qs << u"Belgeler"_qs;
    // The field holds the whole file name, extension included.
    QTest::addRow("F2 on a file") << u"rapor.pdf"_qs << Key{Qt::Key_F2} << u"Yeniden Adlandır"_qs << u"rapor.pdf"_qs;
    QTest::addRow("Delete") << u"rapor.pdf"_qs << Key{Qt::Key_Delete} << u"Silmek İstediğinize Emin Misiniz?"_qs
                            << QString();
}

// Each dialog shortcut opens its dialog for the current row; Escape sends nothing.
void TestKeyboardView::shortcutsOpenTheirDialogs()
{
    QFETCH(QString, row);
    QFETCH(Key, shortcut);
    QFETCH(QString, title);
    QFETCH(QString, field);
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1024}}));
    // The file is the last of the two rows, so End makes it current. For the folder nothing is
    // pressed, as the first row is current already.
    if (row == u"rapor.pdf"_qs)
        press(Qt::Key_End);
    QCOMPARE(currentName(), row);

    press(shortcut.key, shortcut.modifiers);
    QObject *dialog = popup(u"promptDialog"_qs);
    // "opened" turns true only when the opening transition is over, whereas "visible" is true from
    // its start. Closing is the mirror image, so the tests wait for "visible" to turn false.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), title);
    // Tests for null and not for empty: the new-folder dialog does have a field, it only starts
    // without text.
    if (field.isNull())
        QVERIFY(!m_view->isShown(u"promptField"_qs));
    else
        QCOMPARE(m_view->text(u"promptField"_qs), field);

    press(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY(listHasFocus());
    // Cancelling must not move the current row, or the next shortcut would act on another entry.
    QCOMPARE(currentName(), row);
    expectNothingSentAfter(1);
}

void TestKeyboardView::refreshShortcuts_data()
{
    QTest::addColumn<Key>("shortcut");
    QTest::addRow("F5") << Key{Qt::Key_F5};
    QTest::addRow("Ctrl+R") << Key{Qt::Key_R, Qt::ControlModifier};
}

void TestKeyboardView::refreshShortcuts()
{
    QFETCH(Key, shortcut);
    startWith(listingJson({}, {u"Belgeler"_qs}));
    // The second listing has one folder more, so the changed rows prove that the answer was shown
    // and not just asked for.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs, u"Yeni"_qs})));
    press(shortcut.key, shortcut.modifiers);
    QTRY_COMPARE(m_server->requests().size(), 2);
    // An empty path stands for the root folder.
    QCOMPARE(m_server->requests().at(1).body, QByteArray("action=list&path="));
    QTRY_COMPARE(m_view->rowTitles(), (QStringList{u"Belgeler"_qs, u"Yeni"_qs}));
    QTRY_VERIFY(listHasFocus());
}

// The start is A, B, C with B current, at position 1. Each new listing differs from that, so
// waiting for the new rows cannot succeed on the old ones.
void TestKeyboardView::reloadKeepsThePlace_data()
{
    QTest::addColumn<QStringList>("after"); // the folder's rows after the reload
    QTest::addColumn<QString>("current");
    // B moves from position 1 to 2, and the current row has to follow the name, not the position.
    QTest::addRow("the row is still there") << QStringList{u"A"_qs, u"Yeni"_qs, u"B"_qs, u"C"_qs} << u"B"_qs;
    // B is gone, so position 1 counts, which now holds C.
    QTest::addRow("the row is gone: the same position") << QStringList{u"A"_qs, u"C"_qs, u"D"_qs} << u"C"_qs;
    // Position 1 no longer exists in a list of one, so the last row there is, A, becomes current.
    QTest::addRow("the row is gone, and the last one") << QStringList{u"A"_qs} << u"A"_qs;
}

// A reload of the folder on show (a refresh, or after a change) keeps the
// current row where it was, so that the next Delete does not hit the first row.
void TestKeyboardView::reloadKeepsThePlace()
{
    QFETCH(QStringList, after);
    QFETCH(QString, current);
    startWith(listingJson({}, {u"A"_qs, u"B"_qs, u"C"_qs}));
    press(Qt::Key_Down);
    QCOMPARE(currentName(), u"B"_qs);
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, after)));
    press(Qt::Key_F5);
    QTRY_COMPARE(m_view->rowTitles(), after);
    QCOMPARE(currentName(), current);
}

// Ctrl+U opens the open-file dialog; Ctrl+D the folder chooser, for a file row only.
void TestKeyboardView::transferShortcuts()
{
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1}}));
    // No outcome is queued for the dialog, so it comes back as cancelled and nothing is uploaded.
    press(Qt::Key_U, Qt::ControlModifier);
    QTRY_COMPARE(m_dialogs->fileDialogsShown, 1);

    press(Qt::Key_D, Qt::ControlModifier); // the current row is a folder
    QCOMPARE(m_dialogs->folderDialogsShown, 0); // a shortcut acts within its key press

    // Moves on to rapor.pdf, where the same shortcut that did nothing on the folder must now open
    // the chooser.
    press(Qt::Key_End);
    press(Qt::Key_D, Qt::ControlModifier);
    QTRY_COMPARE(m_dialogs->folderDialogsShown, 1);
    QCOMPARE(m_server->requests().size(), 1); // both cancelled
    QTRY_VERIFY(listHasFocus());
}

// A file's menu begins with the download entry. A folder's menu has none and begins with rename,
// so the first entry also tells which kind of menu opened.
void TestKeyboardView::rowMenuFromKeyboard_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<Key>("opener");
    QTest::addColumn<QString>("firstEntry");
    // Enter opens the menu on a file only; on a folder it goes into the folder.
    QTest::addRow("Enter on a file") << u"rapor.pdf"_qs << Key{Qt::Key_Return} << u"menu_download"_qs;
    QTest::addRow("menu key on a folder") << u"Belgeler"_qs << Key{Qt::Key_Menu} << u"menu_rename"_qs;
    QTest::addRow("Shift+F10 on a file") << u"rapor.pdf"_qs << Key{Qt::Key_F10, Qt::ShiftModifier}
                                         << u"menu_download"_qs;
}

// The menu opens on its first entry, the arrows move in it, Escape closes
// it without a choice and Enter chooses.
void TestKeyboardView::rowMenuFromKeyboard()
{
    QFETCH(QString, row);
    QFETCH(Key, opener);
    QFETCH(QString, firstEntry);
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1}}));
    if (row == u"rapor.pdf"_qs)
        press(Qt::Key_End);
    QObject *menu = popup(u"rowMenu"_qs);
    // Reads the menu's highlight: the item at the menu's currentIndex, or an empty name if no item
    // is there. It goes through the meta-object, so the menu's C++ type is not needed.
    auto highlighted = [&] {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(
            menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, menu->property("currentIndex").toInt()));
        return item ? item->objectName() : QString();
    };

    press(opener.key, opener.modifiers);
    QTRY_VERIFY(menu->property("opened").toBool());
    // The menu carries the entry it was opened for; its choices act on that entry.
    QCOMPARE(menu->property("entry").toMap().value(u"name"_qs).toString(), row);
    QCOMPARE(highlighted(), firstEntry);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTRY_VERIFY(listHasFocus());
    QCOMPARE(m_server->requests().size(), 1);

    // Again, down to "Sil" (the last entry), and Enter: the delete confirmation.
    press(opener.key, opener.modifiers);
    QTRY_VERIFY(menu->property("opened").toBool());
    press(Qt::Key_Down);
    // A file's menu runs download, rename, delete, which takes two steps down; a folder's runs
    // rename, delete, which takes one.
    if (firstEntry == u"menu_download"_qs)
        press(Qt::Key_Down);
    // Checked before Enter is pressed, so that a wrong count of steps fails here and does not
    // choose another entry.
    QCOMPARE(highlighted(), u"menu_delete"_qs);
    press(Qt::Key_Return);
    QObject *dialog = popup(u"promptDialog"_qs);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), u"Silmek İstediğinize Emin Misiniz?"_qs);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY(listHasFocus());
    QCOMPARE(currentName(), row);
}

// For the dialogs with a field the order is field, "İptal", yes button, so the yes button is two
// Tabs away. The confirmation starts on "İptal", which leaves one.
void TestKeyboardView::dialogKeys_data()
{
    QTest::addColumn<Key>("opener");
    QTest::addColumn<QStringList>("tabOrder"); // from the item focused at opening
    QTest::addColumn<int>("tabsToYes"); // Tab presses from the opening focus to the yes button
    QTest::addColumn<QByteArray>("sentOnYes");
    QTest::addRow("new folder") << Key{Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier}
                                << QStringList{u"promptField"_qs, u"promptCancel"_qs, u"promptAccept"_qs} << 2
                                << QByteArray("action=create_folder&path=&folder_name=x");
    // The field starts with the old name and the test appends an x, hence Belgelerx.
    QTest::addRow("rename") << Key{Qt::Key_F2} << QStringList{u"promptField"_qs, u"promptCancel"_qs, u"promptAccept"_qs}
                            << 2 << QByteArray("action=rename&path=Belgeler&new_name=Belgelerx");
    QTest::addRow("delete") << Key{Qt::Key_Delete} << QStringList{u"promptCancel"_qs, u"promptAccept"_qs} << 1
                            << QByteArray("action=delete&path=Belgeler");
}

// Focus starts in the field (a confirmation: on "İptal"); Tab and Shift+Tab
// go round the field and the two buttons; Enter in the field does nothing;
// Enter or Space presses the focused button.
void TestKeyboardView::dialogKeys()
{
    QFETCH(Key, opener);
    QFETCH(QStringList, tabOrder);
    QFETCH(int, tabsToYes);
    QFETCH(QByteArray, sentOnYes);
    startWith(listingJson({}, {u"Belgeler"_qs}));
    QObject *dialog = popup(u"promptDialog"_qs);
    // Used twice, so it first waits until the dialog of the round before has gone completely; a
    // press during the closing would go to the dialog and not to the list.
    auto openDialog = [&] {
        QTRY_VERIFY(!dialog->property("visible").toBool());
        press(opener.key, opener.modifiers);
        QTRY_VERIFY(dialog->property("opened").toBool());
    };

    openDialog();
    QCOMPARE(focused()->objectName(), tabOrder.first());
    // A focused button also has to show that it has the focus. The field is exempt.
    QVERIFY(focused()->property("visualFocus").toBool() || tabOrder.first() == u"promptField"_qs);
    // Runs one step past the last item: with three items the indices are 1, 2, 0, so the focus
    // ends where it began.
    for (int i = 1; i <= tabOrder.size(); ++i) {
        press(Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), tabOrder.at(i % tabOrder.size()));
    }
    // The same way backwards, indices 2, 1, 0. This ends on the first item too, and the steps
    // below rely on that.
    for (int i = tabOrder.size() - 1; i >= 0; --i) {
        // Qt delivers Shift+Tab as its own key, Key_Backtab, with Shift still set.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused()->objectName(), tabOrder.at(i));
    }

    // Enter where the dialog opened: the field submits nothing; "İptal" answers no.
    if (tabOrder.first() == u"promptField"_qs) {
        // End puts the cursor behind the text and drops any selection, so the x is appended and
        // does not replace the name.
        press(Qt::Key_End);
        QTest::sendKeyEvent(QTest::KeyAction::Click, m_view->window(), Qt::Key_X, u"x"_qs, Qt::NoModifier);
        press(Qt::Key_Return);
        QVERIFY(dialog->property("opened").toBool()); // a dialog that closes is no longer "opened"
        // On to "İptal". A confirmation is there from the start, so in both cases the Enter below
        // presses that button.
        press(Qt::Key_Tab);
    }
    press(Qt::Key_Return);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY(listHasFocus());
    QCOMPARE(m_server->requests().size(), 1); // anything sent would come before the yes below

    // Space on the yes button answers yes.
    openDialog();
    // The dialog was cancelled and opened anew, so the x has to be typed again.
    if (tabOrder.first() == u"promptField"_qs) {
        press(Qt::Key_End);
        QTest::sendKeyEvent(QTest::KeyAction::Click, m_view->window(), Qt::Key_X, u"x"_qs, Qt::NoModifier);
    }
    for (int i = 0; i < tabsToYes; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(focused()->objectName(), u"promptAccept"_qs);
    // Two answers, in the order they are used: one for the change itself, one for the listing that
    // is loaded after it.
    m_server->enqueue(ScriptedAnswer::json(R"({"status":"success"})"));
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs})));
    press(Qt::Key_Space);
    // The root listing, the change and the reload, which makes request 1 the change.
    QTRY_COMPARE(m_server->requests().size(), 3);
    QCOMPARE(m_server->requests().at(1).body, sentOnYes);
    QTRY_VERIFY(listHasFocus());
}

// F1 opens the sheet of every shortcut, on its close button; Escape closes it.
void TestKeyboardView::shortcutsSheet()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    press(Qt::Key_F1);
    QObject *sheet = nullptr;
    // The lookup is repeated within the poll, so a sheet that does not exist yet is just tried
    // again; the && keeps a null pointer from being read.
    QTRY_VERIFY((sheet = popup(u"shortcutsSheet"_qs)) && sheet->property("opened").toBool());
    QCOMPARE(sheet->property("title").toString(), u"Klavye kısayolları"_qs);
    QStringList keys;
    for (QQuickItem *line : m_view->findAll(u"shortcutKeys"_qs))
        keys << line->property("text").toString();
    // Only these have to be present; a further shortcut on the sheet does not fail the test. The
    // failure text lists what was found.
    for (const QString &expected : {u"F5, Ctrl+R"_qs, u"Backspace, Alt+Sol ok, Alt+Yukarı ok"_qs, u"Ctrl+Shift+N"_qs,
             u"Ctrl+U"_qs, u"F2"_qs, u"Delete"_qs, u"Ctrl+D"_qs, u"Menü tuşu, Shift+F10"_qs, u"F1"_qs})
        QVERIFY2(keys.contains(expected), qPrintable(expected + u" not in "_qs + keys.join(u" | "_qs)));
    // Each line of keys must come with a line saying what they do.
    QCOMPARE(m_view->findAll(u"shortcutAction"_qs).size(), keys.size());
    QCOMPARE(focused()->objectName(), u"shortcutsClose"_qs);

    press(Qt::Key_F5); // the sheet is modal: no refresh behind it
    press(Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QTRY_VERIFY(listHasFocus());
    // Checked once the list has the focus again: neither F5 nor the Escape that followed it
    // reached the server.
    QCOMPARE(m_server->requests().size(), 1);

    press(Qt::Key_F1);
    QTRY_VERIFY(sheet->property("opened").toBool());
    press(Qt::Key_Return); // "Kapat" has the focus
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QTRY_VERIFY(listHasFocus());
}

// While a dialog is open the keys belong to it: Backspace edits the field,
// Delete and F2 do not reach the list behind.
void TestKeyboardView::shortcutsWaitWhileADialogIsOpen()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    QObject *dialog = popup(u"promptDialog"_qs);
    press(Qt::Key_F2);
    QTRY_VERIFY(dialog->property("opened").toBool());
    // With the cursor at the end, Backspace takes the last letter, Belgeler to Belgele, and Delete
    // finds nothing to its right to remove. If the list saw these keys, they would go back, ask to
    // delete or refresh.
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    press(Qt::Key_Delete);
    press(Qt::Key_F5);
    QCOMPARE(m_view->text(u"promptField"_qs), u"Belgele"_qs);
    // There is one prompt dialog for all questions, so an unchanged title shows that Delete did
    // not put its own question there.
    QCOMPARE(dialog->property("title").toString(), u"Yeniden Adlandır"_qs);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    expectNothingSentAfter(1);
}

// The second click of a double-click lands on the folder just loaded: it
// must not enter that folder's first row.
void TestKeyboardView::doubleClickEntersOnce()
{
    // Wide enough that the test never outlives it, however slow the machine.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
    // The interval belongs to the whole process. The guard puts it back even when a failed check
    // leaves the function early, so later tests get the usual one.
    auto restore = qScopeGuard([&] { QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval); });

    startWith(listingJson({}, {u"Belgeler"_qs}));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs})));
    QQuickItem *tapArea = ViewHarness::findIn(m_view->row(u"Belgeler"_qs), u"rowTapArea"_qs);
    // Worked out before the first click, because entering the folder replaces the row. The second
    // click must land on the same spot of the window.
    const QPoint at = tapArea->mapToScene({tapArea->width() / 2, tapArea->height() / 2}).toPoint();
    QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(m_view->rowTitles(), QStringList{u"2024"_qs});
    QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, at); // on "2024"
    // The root and Belgeler; a third request would mean that the second click had gone into 2024.
    expectNothingSentAfter(2, listingJson(u"Belgeler"_qs, {u"2024"_qs}));
    QCOMPARE(m_view->state()->currentPath(), u"Belgeler"_qs);
}

// A right-click opens the row's menu where the pointer is, for that row.
void TestKeyboardView::rightClickOpensTheRowMenu()
{
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1}}));
    QObject *menu = popup(u"rowMenu"_qs);
    QQuickItem *row = m_view->row(u"rapor.pdf"_qs);
    // Well inside the row and away from its left edge, so that a menu opened at the row's corner
    // would fail the distance check below.
    const QPoint at = row->mapToScene({120, row->height() / 2}).toPoint();
    QTest::mouseClick(m_view->window(), Qt::RightButton, {}, at);
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("entry").toMap().value(u"name"_qs).toString(), u"rapor.pdf"_qs);
    QQuickItem *download = m_view->find(u"menu_download"_qs);
    QVERIFY(download);
    // The menu's own left edge in window coordinates. It may lie up to 24 pixels from the pointer,
    // which leaves room for padding; the height is not checked.
    const QPointF menuTopLeft = menu->property("contentItem").value<QQuickItem *>()->mapToScene({0, 0});
    QVERIFY(qAbs(menuTopLeft.x() - at.x()) < 24);
    // Belgeler was current before, so the right-click must also have moved the current row to the
    // one it hit.
    QCOMPARE(currentName(), u"rapor.pdf"_qs);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTRY_VERIFY(listHasFocus());
    QCOMPARE(m_server->requests().size(), 1);
}

void TestKeyboardView::mouseBackButtonGoesBack()
{
    startWith(listingJson({}, {u"Belgeler"_qs}));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs})));
    press(Qt::Key_Return);
    QTRY_COMPARE(m_view->rowTitles(), QStringList{u"2024"_qs});
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs})));
    const QQuickItem *row = m_view->row(u"2024"_qs);
    // Clicked on top of a row, so the row must let the back button through and not take it as a
    // click of its own.
    QTest::mouseClick(m_view->window(), Qt::BackButton, {}, row->mapToScene({100, 10}).toPoint());
    QTRY_COMPARE(m_server->requests().size(), 3);
    QCOMPARE(m_server->requests().at(2).body, QByteArray("action=list&path="));
    QTRY_COMPARE(m_view->state()->currentPath(), QString());
    // As with the back keys, the folder just left is the current row.
    QTRY_COMPARE(currentName(), u"Belgeler"_qs);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included by hand,
// after the class.
QTEST_MAIN(TestKeyboardView)
#include "tst_keyboard_view.moc"
