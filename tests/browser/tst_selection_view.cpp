/*
 * Plays mouse and keyboard gestures into the file list's window and checks what they select, what
 * the selection bar says and which requests reach a scripted server. Each test begins with
 * start(), which loads the same five rows and gives the list the focus; its listing is request 0,
 * so the requests a test causes count from 1. Gestures go in through perform(), and results are
 * read back from the entry model, the items on show, the server's record and the messages. Answers
 * are queued on the server before the step that needs them, because it hands them out in order.
 */
#include "download_target.h"
#include "listing_json.h"
#include "view_test_case.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin is kept by the linker only if something refers to it; this macro
// is that reference.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// Rows 0-4: A, B, c.txt, d.txt, e.txt. 1 KB + 2 KB + 12.4 MB.
const QByteArray rootListing
    = listingJson({}, {u"A"_qs, u"B"_qs}, {{u"c.txt"_qs, 1024}, {u"d.txt"_qs, 2048}, {u"e.txt"_qs, 13002342}});
// In the order of the listing, folders before files. It is compared with row titles and with
// selected(), which both depend on that order.
const QStringList allRows{u"A"_qs, u"B"_qs, u"c.txt"_qs, u"d.txt"_qs, u"e.txt"_qs};
const QString fileQuestion = QStringLiteral("Bu dosyayı kalıcı olarak silmek istediğinize emin misiniz?");
// Compared as a whole with the dialog's text: the blank line before the question counts, the break
// between the two literals does not.
const QString folderWarning = QStringLiteral("DİKKAT! Bu klasörü silerseniz, içindeki tüm dosyalar ve alt klasörler "
                                             "de KALICI olarak silinecektir.\n\nOnaylıyor musunuz?");

/// A key, or a click on the row of that name, with modifiers.
struct Gesture {
    // 0 marks a click; with anything else perform() presses the key and doesn't look at row.
    int key = 0;
    QString row;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// The braces fill Gesture by position, here and in click(), so both have to change with the order
// of its fields.
Gesture key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {key, {}, modifiers};
}
Gesture click(const QString &row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {0, row, modifiers};
}

} // namespace

// Lets the test tables hold a Gesture in a column and QFETCH take it out again. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Gesture)

/// Selecting rows with the mouse and the keyboard, the selection bar, and
/// what Delete, Ctrl+D and the bar's buttons do with a selection.
class TestSelectionView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each row of a test's table, not just once a test, so no row sees the selection
    // or the requests of the one before.
    void init() { openSession(); }
    void cleanup() { closeSession(); }

    void gestures_data();
    void gestures();
    void escapeClosesAMenuFirst();
    void barControlsByKeyboard();
    void oneSelectedIsTheSingleItemFlow_data();
    void oneSelectedIsTheSingleItemFlow();
    void severalAskOnce_data();
    void severalAskOnce();
    void severalDeleteAFewAtATime();

private:
    void start();
    void perform(const Gesture &gesture) const;
    QStringList selected() const;
    QString currentName() const;
    QQuickItem *list() const { return m_view->findEvenHidden(u"entryList"_qs); }
    QObject *dialog() const
    {
        return m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"promptDialog"_qs);
    }
};

void TestSelectionView::start()
{
    startWith(rootListing);
    // A failed check inside a helper returns from that helper only. Without this test, start()
    // would go on with a view that didn't load.
    if (QTest::currentTestFailed())
        return;
    // Items get active focus only in an active window, and keys go to the item that has it. So the
    // window comes first, then the list's focus, and only then may a test send gestures.
    m_view->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
    QTRY_VERIFY(list()->hasActiveFocus());
    QTRY_COMPARE(m_view->rowTitles(), allRows);
}

// Keys go to the window and so to whichever item has the focus: Space with Ctrl marks a row while
// the list has it, and presses a bar button once Tab has moved there. Clicks go to a row found by
// its name at that moment; a name with no row fails the test.
void TestSelectionView::perform(const Gesture &gesture) const
{
    if (gesture.key != 0) {
        QTest::keyClick(m_view->window(), Qt::Key(gesture.key), gesture.modifiers);
        return;
    }
    QQuickItem *row = m_view->row(gesture.row);
    QVERIFY2(row, qPrintable(gesture.row));
    // The spy has to exist before update() asks for a frame, or the swap could be missed. Qt Quick
    // settles the layout before it renders, so after the swap the row's position takes in what the
    // gesture before it changed.
    QSignalSpy drawn(m_view->window(), &QQuickWindow::frameSwapped);
    m_view->window()->update();
    QVERIFY(drawn.wait());
    // On the name, away from the menu button.
    const QPoint at = row->mapToScene({120, row->height() / 2}).toPoint();
    QTest::mouseMove(m_view->window(), at);
    QTest::mouseClick(m_view->window(), Qt::LeftButton, gesture.modifiers, at);
}

// Asks the model, not the items on show, and goes through it from the top. Names therefore come in
// row order, whatever order they were chosen in, and the expected lists must be written that way.
QStringList TestSelectionView::selected() const
{
    const EntryListModel *rows = m_view->state()->entries();
    QStringList names;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->data(rows->index(row), EntryListModel::SelectedRole).toBool())
            names << rows->data(rows->index(row), EntryListModel::NameRole).toString();
    }
    return names;
}

// Null when the list has no current item, which differs from every name the tables expect.
QString TestSelectionView::currentName() const
{
    QQuickItem *row = list()->property("currentItem").value<QQuickItem *>();
    return row ? row->property("name").toString() : QString();
}

// Every row of the table starts with A as the current row and nothing selected. The expected texts
// follow from the sizes in rootListing: folders count as items but add no size, and a selection of
// folders alone shows no size at all.
void TestSelectionView::gestures_data()
{
    QTest::addColumn<QList<Gesture>>("gestures");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("barText"); // null: no bar
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;

    QTest::addRow("click on a file: nothing") << QList<Gesture>{click(u"d.txt"_qs)} << QStringList{} << u"A"_qs
                                              << QString();
    QTest::addRow("ctrl+click a file") << QList<Gesture>{click(u"d.txt"_qs, ctrl)} << QStringList{u"d.txt"_qs}
                                       << u"d.txt"_qs << u"1 öğe seçili · 2.00 KB"_qs;
    QTest::addRow("ctrl+click it again") << QList<Gesture>{click(u"d.txt"_qs, ctrl), click(u"d.txt"_qs, ctrl)}
                                         << QStringList{} << u"d.txt"_qs << QString();
    QTest::addRow("ctrl+click a folder: selected, not entered")
        << QList<Gesture>{click(u"B"_qs, ctrl)} << QStringList{u"B"_qs} << u"B"_qs << u"1 öğe seçili"_qs;
    // Two items but only c.txt has a size: 1024 bytes, 1.00 KB.
    QTest::addRow("ctrl+click a folder and a file")
        << QList<Gesture>{click(u"B"_qs, ctrl), click(u"c.txt"_qs, ctrl)} << QStringList{u"B"_qs, u"c.txt"_qs}
        << u"c.txt"_qs << u"2 öğe seçili · 1.00 KB"_qs;
    QTest::addRow("then a click on a file changes nothing")
        << QList<Gesture>{click(u"B"_qs, ctrl), click(u"c.txt"_qs)} << QStringList{u"B"_qs} << u"B"_qs
        << u"1 öğe seçili"_qs;
    // With no earlier choice the range starts at the current row, A. A to d.txt is four rows, and
    // 1024 + 2048 bytes make 3.00 KB.
    QTest::addRow("shift+click: from the current row")
        << QList<Gesture>{click(u"d.txt"_qs, shift)} << QStringList{u"A"_qs, u"B"_qs, u"c.txt"_qs, u"d.txt"_qs}
        << u"d.txt"_qs << u"4 öğe seçili · 3.00 KB"_qs;
    QTest::addRow("shift+click on a folder: not entered")
        << QList<Gesture>{click(u"B"_qs, shift)} << QStringList{u"A"_qs, u"B"_qs} << u"B"_qs << u"2 öğe seçili"_qs;
    QTest::addRow("shift+click after ctrl+click: from that row")
        << QList<Gesture>{click(u"B"_qs, ctrl), click(u"d.txt"_qs, shift)}
        << QStringList{u"B"_qs, u"c.txt"_qs, u"d.txt"_qs} << u"d.txt"_qs << u"3 öğe seçili · 3.00 KB"_qs;
    // The range's start stays at A while its end moves from e.txt to B. Were the start to follow
    // the last click, the result would be B to e.txt.
    QTest::addRow("shift+click again shrinks the range")
        << QList<Gesture>{click(u"e.txt"_qs, shift), click(u"B"_qs, shift)} << QStringList{u"A"_qs, u"B"_qs}
        << u"B"_qs << u"2 öğe seçili"_qs;
    // The last Ctrl+click sets where the range starts, so it runs from c.txt to d.txt; e.txt,
    // chosen earlier, drops out.
    QTest::addRow("shift+click replaces what ctrl+click chose")
        << QList<Gesture>{click(u"e.txt"_qs, ctrl), click(u"c.txt"_qs, ctrl), click(u"d.txt"_qs, shift)}
        << QStringList{u"c.txt"_qs, u"d.txt"_qs} << u"d.txt"_qs << u"2 öğe seçili · 3.00 KB"_qs;
    // The range d.txt to e.txt joins the selection and A stays. 2048 + 13002342 bytes are 12.402
    // MB, shown as 12.4; with c.txt as well it would be 12.403 and look the same, so for these
    // rows only the count and the names tell such selections apart.
    QTest::addRow("ctrl+shift+click adds a range")
        << QList<Gesture>{click(u"A"_qs, ctrl), click(u"d.txt"_qs, ctrl), click(u"e.txt"_qs, ctrl | shift)}
        << QStringList{u"A"_qs, u"d.txt"_qs, u"e.txt"_qs} << u"e.txt"_qs << u"3 öğe seçili · 12.4 MB"_qs;
    QTest::addRow("shift+down twice") << QList<Gesture>{key(Qt::Key_Down, shift), key(Qt::Key_Down, shift)}
                                      << QStringList{u"A"_qs, u"B"_qs, u"c.txt"_qs} << u"c.txt"_qs
                                      << u"3 öğe seçili · 1.00 KB"_qs;
    QTest::addRow("shift+down twice, shift+up")
        << QList<Gesture>{key(Qt::Key_Down, shift), key(Qt::Key_Down, shift), key(Qt::Key_Up, shift)}
        << QStringList{u"A"_qs, u"B"_qs} << u"B"_qs << u"2 öğe seçili"_qs;
    // Two plain moves put the start on c.txt. The range then grows to d.txt, shrinks to c.txt
    // alone and turns to B above it, with c.txt in it throughout.
    QTest::addRow("shift+up past the anchor turns round")
        << QList<Gesture>{key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down, shift), key(Qt::Key_Up, shift),
               key(Qt::Key_Up, shift)}
        << QStringList{u"B"_qs, u"c.txt"_qs} << u"B"_qs << u"2 öğe seçili · 1.00 KB"_qs;
    QTest::addRow("down, shift+end") << QList<Gesture>{key(Qt::Key_Down), key(Qt::Key_End, shift)}
                                     << QStringList{u"B"_qs, u"c.txt"_qs, u"d.txt"_qs, u"e.txt"_qs} << u"e.txt"_qs
                                     << u"4 öğe seçili · 12.4 MB"_qs;
    QTest::addRow("end, shift+home") << QList<Gesture>{key(Qt::Key_End), key(Qt::Key_Home, shift)} << allRows
                                     << u"A"_qs << u"5 öğe seçili · 12.4 MB"_qs;
    // The first range is A and B. The plain Down goes to c.txt and makes that the new start, so
    // the next Shift+Down selects c.txt and d.txt and lets go of A and B.
    QTest::addRow("a plain move starts a new range")
        << QList<Gesture>{key(Qt::Key_Down, shift), key(Qt::Key_Down), key(Qt::Key_Down, shift)}
        << QStringList{u"c.txt"_qs, u"d.txt"_qs} << u"d.txt"_qs << u"2 öğe seçili · 3.00 KB"_qs;
    QTest::addRow("ctrl+space") << QList<Gesture>{key(Qt::Key_Space, ctrl)} << QStringList{u"A"_qs} << u"A"_qs
                                << u"1 öğe seçili"_qs;
    // The plain Down moves the current row but leaves A selected, so the second Ctrl+Space adds B
    // to it.
    QTest::addRow("ctrl+space, down, ctrl+space")
        << QList<Gesture>{key(Qt::Key_Space, ctrl), key(Qt::Key_Down), key(Qt::Key_Space, ctrl)}
        << QStringList{u"A"_qs, u"B"_qs} << u"B"_qs << u"2 öğe seçili"_qs;
    QTest::addRow("ctrl+space twice") << QList<Gesture>{key(Qt::Key_Space, ctrl), key(Qt::Key_Space, ctrl)}
                                      << QStringList{} << u"A"_qs << QString();
    QTest::addRow("ctrl+a") << QList<Gesture>{key(Qt::Key_A, ctrl)} << allRows << u"A"_qs
                            << u"5 öğe seçili · 12.4 MB"_qs;
    QTest::addRow("ctrl+a, escape") << QList<Gesture>{key(Qt::Key_A, ctrl), key(Qt::Key_Escape)} << QStringList{}
                                    << u"A"_qs << QString();
    // Taking e.txt out of the five leaves four items and 1024 + 2048 bytes. The current row still
    // moves to e.txt, though it is no longer selected.
    QTest::addRow("ctrl+a, ctrl+click one away")
        << QList<Gesture>{key(Qt::Key_A, ctrl), click(u"e.txt"_qs, ctrl)}
        << QStringList{u"A"_qs, u"B"_qs, u"c.txt"_qs, u"d.txt"_qs} << u"e.txt"_qs << u"4 öğe seçili · 3.00 KB"_qs;
}

// Each gesture's selection, the current row after it, and the bar's line;
// the rows on show look selected exactly when they are, and nothing is sent.
void TestSelectionView::gestures()
{
    QFETCH(QList<Gesture>, gestures);
    QFETCH(QStringList, selected);
    QFETCH(QString, current);
    QFETCH(QString, barText);
    start();
    for (const Gesture &gesture : gestures)
        perform(gesture);
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->selected(), selected);
    QCOMPARE(currentName(), current);
    // Null, not empty, stands for no bar: an empty but non-null text would ask for a bar with an
    // empty line.
    QCOMPARE(m_view->isShown(u"selectionBar"_qs), !barText.isNull());
    if (!barText.isNull())
        QCOMPARE(m_view->text(u"selectionText"_qs), barText);
    for (const QString &name : allRows) {
        QQuickItem *tint = m_view->findIn(m_view->row(name), u"rowSelection"_qs);
        QCOMPARE(tint != nullptr, selected.contains(name));
    }
    // Still the root: no click on a folder in the table may have entered it.
    QCOMPARE(m_view->state()->currentPath(), QString());
    // The 1 is the listing from start(). The checks on the selection have to come before this
    // call, since the rows are new after it.
    expectNothingSentAfter(1);
    // New rows start with nothing selected.
    QVERIFY(this->selected().isEmpty());
    QVERIFY(!m_view->isShown(u"selectionBar"_qs));
}

// An open menu takes Escape for itself: the selection stays.
void TestSelectionView::escapeClosesAMenuFirst()
{
    start();
    perform(key(Qt::Key_A, Qt::ControlModifier));
    QObject *menu = m_view->find(u"fileManagerScreen"_qs)->findChild<QObject *>(u"rowMenu"_qs);
    perform(key(Qt::Key_Menu));
    QTRY_VERIFY(menu->property("opened").toBool());
    perform(key(Qt::Key_Escape));
    // The second Escape may only be sent once the menu is gone, or it could go to the menu again
    // and the selection would stay.
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(selected(), allRows);
    perform(key(Qt::Key_Escape));
    QCOMPARE(selected(), QStringList{});
}

// Tab goes from the list to the bar's buttons; the clear button empties the
// selection, and the focus comes back to the list.
void TestSelectionView::barControlsByKeyboard()
{
    start();
    perform(key(Qt::Key_Space, Qt::ControlModifier));
    QTRY_VERIFY(m_view->isShown(u"selectionBar"_qs));
    QStringList reached;
    for (int i = 0; i < 3; ++i) {
        perform(key(Qt::Key_Tab));
        reached << m_view->window()->activeFocusItem()->objectName();
    }
    QCOMPARE(reached, (QStringList{u"selectionDownload"_qs, u"selectionDelete"_qs, u"selectionClear"_qs}));
    // The third Tab left the focus on the clear button, so this Space presses it.
    perform(key(Qt::Key_Space));
    QTRY_VERIFY(!m_view->isShown(u"selectionBar"_qs));
    QCOMPARE(selected(), QStringList{});
    QTRY_VERIFY(list()->hasActiveFocus());
}

void TestSelectionView::oneSelectedIsTheSingleItemFlow_data()
{
    QTest::addColumn<Gesture>("select"); // the current row stays on A
    QTest::addColumn<QString>("act"); // a key, or the bar's button
    QTest::addColumn<QString>("message"); // the confirmation; null: the folder dialog
    QTest::addColumn<QByteArray>("sent");
    const Gesture selectD = click(u"d.txt"_qs, Qt::ControlModifier);
    QTest::addRow("Delete, a file") << selectD << u"Delete"_qs << fileQuestion
                                    << QByteArray("action=delete&path=d.txt");
    QTest::addRow("Sil, a folder") << click(u"B"_qs, Qt::ControlModifier) << u"selectionDelete"_qs << folderWarning
                                   << QByteArray("action=delete&path=B");
    QTest::addRow("Ctrl+D, a file") << selectD << u"Ctrl+D"_qs << QString()
                                    << QByteArray("action=download&path=d.txt");
    QTest::addRow("İndir, a file") << selectD << u"selectionDownload"_qs << QString()
                                   << QByteArray("action=download&path=d.txt");
}

// A selection of one takes the single item's own way, whichever row is
// current: its question, its request, its messages.
void TestSelectionView::oneSelectedIsTheSingleItemFlow()
{
    QFETCH(Gesture, select);
    QFETCH(QString, act);
    QFETCH(QString, message);
    QFETCH(QByteArray, sent);
    start();
    perform(select);
    perform(key(Qt::Key_Home)); // the current row elsewhere: the selection is what counts
    QCOMPARE(currentName(), u"A"_qs);
    QTemporaryDir into;
    // A null message marks the download rows. The folder to choose and the file's content must be
    // waiting before the gesture, which sets off the dialog and then the request.
    if (message.isNull()) {
        m_dialogs->folders.enqueue(DialogOutcome<QString>::chosen(into.path()));
        m_server->enqueue(ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "12345", {}});
    }
    if (act == u"Delete")
        perform(key(Qt::Key_Delete));
    else if (act == u"Ctrl+D")
        perform(key(Qt::Key_D, Qt::ControlModifier));
    else
        m_view->click(act);

    QStringList expected;
    if (message.isNull()) {
        // The second message reports the finished download, so waiting for it makes sure the file
        // is there before its size is compared with the five bytes of the answer.
        QTRY_COMPARE(m_messages->count(), 2);
        QCOMPARE(m_dialogs->folderDialogsShown, 1);
        expected = QStringList{u"İndiriliyor..."_qs, u"Dosya indirildi: "_qs + shownLocalPath(into.filePath(u"d.txt"_qs))};
        QCOMPARE(QFile(into.filePath(u"d.txt"_qs)).size(), 5);
    } else {
        QTRY_VERIFY(dialog()->property("opened").toBool());
        QCOMPARE(dialog()->property("title").toString(), u"Silmek İstediğinize Emin Misiniz?"_qs);
        QCOMPARE(m_view->text(u"promptMessage"_qs), message);
        QCOMPARE(m_view->text(u"promptAccept"_qs), u"Evet, Sil"_qs);
        // Two answers in the order they are asked for: the deletion, then the reload of the
        // folder. With the listing from start() that makes three requests.
        m_server->enqueue(ScriptedAnswer::json(R"({"status":"success"})"));
        m_server->enqueue(ScriptedAnswer::json(rootListing));
        m_view->click(u"promptAccept"_qs);
        QTRY_COMPARE(m_server->requests().size(), 3);
        QCOMPARE(m_server->requests().at(2).body, QByteArray("action=list&path="));
        QTRY_VERIFY(!m_view->state()->isLoading());
        expected = QStringList{u"Öğe silindi."_qs};
    }
    QCOMPARE(m_server->requests().at(1).body, sent);
    QCOMPARE(messages(), expected);
}

void TestSelectionView::severalAskOnce_data()
{
    QTest::addColumn<QList<Gesture>>("gestures");
    QTest::addColumn<QString>("message");
    const auto ctrl = Qt::ControlModifier;
    QTest::addRow("files") << QList<Gesture>{click(u"c.txt"_qs, ctrl), click(u"e.txt"_qs, ctrl)}
                           << u"2 öğe kalıcı olarak silinsin mi?"_qs;
    // The warning depends on the number of folders, singular for B alone here and plural for A and
    // B below, while the question counts folders and files together: B, c.txt and d.txt make 3.
    QTest::addRow("a folder among them")
        << QList<Gesture>{click(u"B"_qs, ctrl), click(u"c.txt"_qs, ctrl), click(u"d.txt"_qs, ctrl)}
        << u"DİKKAT! Seçilen klasörün içindeki tüm dosyalar ve alt klasörler de KALICI olarak silinecektir.\n\n"
           "3 öğe kalıcı olarak silinsin mi?"_qs;
    QTest::addRow("folders among them")
        << QList<Gesture>{key(Qt::Key_A, ctrl)}
        << u"DİKKAT! Seçilen klasörlerin içindeki tüm dosyalar ve alt klasörler de KALICI olarak silinecektir.\n\n"
           "5 öğe kalıcı olarak silinsin mi?"_qs;
}

// Several items: one confirmation naming how many, "Evet, Sil" in red and
// the focus on "İptal"; a no sends nothing and keeps the selection.
void TestSelectionView::severalAskOnce()
{
    QFETCH(QList<Gesture>, gestures);
    QFETCH(QString, message);
    start();
    for (const Gesture &gesture : gestures)
        perform(gesture);
    // Kept from before the question, to show that a no leaves the same rows selected.
    const QStringList chosen = selected();
    perform(key(Qt::Key_Delete));
    QTRY_VERIFY(dialog()->property("opened").toBool());
    QCOMPARE(dialog()->property("title").toString(), u"Silmek İstediğinize Emin Misiniz?"_qs);
    QCOMPARE(m_view->text(u"promptMessage"_qs), message);
    QQuickItem *accept = m_view->find(u"promptAccept"_qs);
    QCOMPARE(accept->property("text").toString(), u"Evet, Sil"_qs);
    QVERIFY(m_view->find(u"promptCancel"_qs)->hasActiveFocus());
    QCOMPARE(dialog()->property("request").value<QObject *>()->property("destructive").toBool(), true);
    perform(key(Qt::Key_Return)); // on "İptal"
    QTRY_VERIFY(!dialog()->property("visible").toBool());
    QCOMPARE(selected(), chosen);
    QCOMPARE(m_messages->count(), 0);
    expectNothingSentAfter(1);
}

// One delete request an item, at most three at a time, whatever the
// answers; then one summary and one reload, the selection gone at the start.
void TestSelectionView::severalDeleteAFewAtATime()
{
    start();
    perform(key(Qt::Key_A, Qt::ControlModifier));
    // The highest count over the whole run. The waits on heldCount() below see only single moments
    // and could miss a fourth request that came and went.
    int mostHeld = 0;
    connect(m_server.get(), &RecordingHttpServer::requestReceived, this,
        [&] { mostHeld = std::max(mostHeld, m_server->heldCount()); }, Qt::QueuedConnection); // once it is held
    // These leave each deletion open until answerHeld() ends it, so the test decides when the next
    // item may go.
    for (int i = 0; i < 5; ++i)
        m_server->enqueue(ScriptedAnswer{200, {}, {}, ScriptedAnswer::Mode::NeverAnswer});
    perform(key(Qt::Key_Delete));
    QTRY_VERIFY(dialog()->property("opened").toBool());
    m_view->click(u"promptAccept"_qs);
    QTRY_COMPARE(m_server->heldCount(), 3);
    // Checked while three deletions are still open and two haven't been sent: the selection goes
    // at the start, not with the answers.
    QCOMPARE(selected(), QStringList{});
    QVERIFY(!m_view->isShown(u"selectionBar"_qs));
    // Queued behind the five held answers, two of them not yet taken, so it falls to the sixth
    // request from here, the reload. It has to be there before the last deletion is answered, as
    // the reload may follow at once.
    m_server->enqueue(ScriptedAnswer::json(rootListing));
    // The second fails; each answer lets the next item go.
    for (int answered = 0; answered < 5; ++answered) {
        const bool fails = answered == 1;
        m_server->answerHeld(0, ScriptedAnswer::json(fails ? R"({"status":"error"})" : R"({"status":"success"})"));
        // After each answer 4 - answered items are left and at most three are open: 3, 3, 2, 1, 0.
        // Waiting for the count also makes sure that the next item's request is in before the next
        // answer goes out.
        QTRY_COMPARE(m_server->heldCount(), std::min(3, 4 - answered));
    }
    QTRY_COMPARE(m_messages->count(), 1);
    QCOMPARE(messages(), QStringList{u"4 öğe silindi, 1 öğe silinemedi."_qs});
    QCOMPARE(mostHeld, 3);
    QStringList deleted;
    // Request 0 is the listing from start(), 1 to 5 are the deletions and 6 is the reload, seven
    // in all. The failed item is not sent again.
    for (int i = 1; i <= 5; ++i)
        deleted << QString::fromUtf8(m_server->requests().at(i).body);
    deleted.sort(); // three at once arrive in any order
    QCOMPARE(deleted, (QStringList{u"action=delete&path=A"_qs, u"action=delete&path=B"_qs,
                          u"action=delete&path=c.txt"_qs, u"action=delete&path=d.txt"_qs,
                          u"action=delete&path=e.txt"_qs}));
    QTRY_COMPARE(m_server->requests().size(), 7);
    QCOMPARE(m_server->requests().at(6).body, QByteArray("action=list&path="));
    QTRY_VERIFY(!m_view->state()->isLoading());
    expectNothingSentAfter(7);
}

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestSelectionView)
#include "tst_selection_view.moc"
