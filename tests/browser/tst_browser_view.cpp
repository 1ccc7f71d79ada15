/*
 * Shows the file browser window against a scripted server and checks both what is on screen and
 * which requests go out. The server and view members are not declared here but inherited, and
 * init() and cleanup() open and close a session around each test function. An answer has to be
 * queued before the showing or the tap that asks for it. Answers arrive through the event loop, so
 * a test waits with the QTRY macros for the first sign of a new state and then checks the rest of
 * that state directly.
 */
#include "listing_json.h"
#include "view_test_case.h"

#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin has to be referenced by name, or the linker may drop it and the
// window's QML module would not be found at run time.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

class TestBrowserView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstShowingThenRows();
    void folderTapEntersAndBackReturns();
    void fileTapDoesNothing();
    void hiddenCharactersInFolderNames();
    void emptyFolder();
    void unreachableStore();
    void snackBarShowsMessagesInOrder();
};

void TestBrowserView::init()
{
    openSession();
}

void TestBrowserView::cleanup()
{
    closeSession();
}

// The first picture is the busy indicator, then the root's rows: folders,
// then files with their sizes; only file rows have a subtitle.
void TestBrowserView::firstShowingThenRows()
{
    // Holding the first list request keeps the window in its loading state for as long as the
    // checks below need. An ordinary answer could arrive before they ran.
    ScriptedAnswer hold;
    hold.mode = ScriptedAnswer::Mode::NeverAnswer;
    m_server->enqueue(hold);
    showWindow();
    ViewHarness &view = *m_view;
    // Once the request is held, the window has asked for the root, and answerHeld(0) further down
    // has something to answer.
    QTRY_COMPARE(m_server->heldCount(), 1);
    QVERIFY(view.isShown(u"busyIndicator"_qs));
    QVERIFY(!view.isShown(u"entryList"_qs));
    QVERIFY(!view.isShown(u"emptyLabel"_qs));
    QCOMPARE(view.text(u"titleLabel"_qs), u"Ana Dizin"_qs);
    QVERIFY(!view.isShown(u"backButton"_qs));
    const QList<QPair<QString, QString>> buttons{{u"newFolderButton"_qs, u"Yeni Klasör"_qs},
        {u"uploadButton"_qs, u"Dosya Yükle"_qs}, {u"refreshButton"_qs, u"Yenile"_qs}};
    // The comparison below is strict, so the first button must start right of x = 0, and two
    // buttons at the same place fail as well.
    qreal left = 0;
    for (const auto &[button, toolTip] : buttons) {
        QQuickItem *item = view.find(button);
        QVERIFY2(item && item->isEnabled(), qPrintable(button));
        QCOMPARE(item->property("toolTip").toString(), toolTip);
        QVERIFY(item->mapToScene({0, 0}).x() > left); // in this order, left to right
        left = item->mapToScene({0, 0}).x();
    }

    // Index 0 is the one request held so far. The sizes are chosen for their subtitles: 512 / 1024
    // gives 0.50 KB and 1024 / 1024 gives 1.00 KB.
    m_server->answerHeld(0,
        ScriptedAnswer::json(
            listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs}, {{u"not.txt"_qs, 512}, {u"şarkı.mp3"_qs, 1024}})));
    QTRY_VERIFY(!view.isShown(u"busyIndicator"_qs));
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"Müzik"_qs, u"not.txt"_qs, u"şarkı.mp3"_qs}));

    // A folder row must have no subtitle item at all; an empty one would fail here.
    QVERIFY(!ViewHarness::findIn(view.row(u"Belgeler"_qs), u"rowSubtitle"_qs));
    QVERIFY(!ViewHarness::findIn(view.row(u"Müzik"_qs), u"rowSubtitle"_qs));
    QCOMPARE(
        ViewHarness::findIn(view.row(u"not.txt"_qs), u"rowSubtitle"_qs)->property("text").toString(), u"0.50 KB"_qs);
    QCOMPARE(
        ViewHarness::findIn(view.row(u"şarkı.mp3"_qs), u"rowSubtitle"_qs)->property("text").toString(), u"1.00 KB"_qs);
    QCOMPARE(ViewHarness::findIn(view.row(u"Belgeler"_qs), u"rowIcon"_qs)->property("name").toString(), u"folder"_qs);
    QCOMPARE(ViewHarness::findIn(view.row(u"not.txt"_qs), u"rowIcon"_qs)->property("name").toString(),
        u"insert_drive_file"_qs);
    QVERIFY(ViewHarness::findIn(view.row(u"not.txt"_qs), u"rowMenuButton"_qs));
    // Names come from the store: they are shown as text, never as markup.
    QCOMPARE(ViewHarness::findIn(view.row(u"not.txt"_qs), u"rowTitle"_qs)->property("textFormat").toInt(),
        int(Qt::PlainText));
    QCOMPARE(view.find(u"titleLabel"_qs)->property("textFormat").toInt(), int(Qt::PlainText));
}

void TestBrowserView::folderTapEntersAndBackReturns()
{
    // Three lists are needed: the root, the folder after the tap, and the root again, because
    // going back asks the store anew.
    startWith(listingJson({}, {u"Belgeler"_qs}));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs}, {{u"a.txt"_qs, 1}})));
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs})));
    ViewHarness &view = *m_view;
    QTRY_COMPARE(view.rowTitles(), QStringList{u"Belgeler"_qs});

    view.click(ViewHarness::findIn(view.row(u"Belgeler"_qs), u"rowTapArea"_qs));
    // Request 0 was the root's list, so the tap's request is at index 1. It may be read only once
    // the count has reached 2.
    QTRY_COMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(1).body, QByteArray("action=list&path=Belgeler"));
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"2024"_qs, u"a.txt"_qs}));
    QCOMPARE(view.text(u"titleLabel"_qs), u"Belgeler"_qs);
    QVERIFY(view.isShown(u"backButton"_qs));
    QCOMPARE(view.find(u"backButton"_qs)->property("toolTip").toString(), u"Geri Git"_qs);

    view.click(u"backButton"_qs);
    QTRY_COMPARE(m_server->requests().size(), 3);
    // The root is sent as an empty path, with the path key still in the body.
    QCOMPARE(m_server->requests().at(2).body, QByteArray("action=list&path="));
    QTRY_COMPARE(view.rowTitles(), QStringList{u"Belgeler"_qs});
    QCOMPARE(view.text(u"titleLabel"_qs), u"Ana Dizin"_qs);
    QVERIFY(!view.isShown(u"backButton"_qs));
}

// A folder's name is shown with its hidden characters written out, in its
// row and in the title; what is sent is the name itself.
void TestBrowserView::hiddenCharactersInFolderNames()
{
    // U+2067 is a right-to-left isolate and U+200D a zero-width joiner. Neither is visible by
    // itself, so each is expected as its code point in angle brackets while the letters around it
    // stay.
    const QString name = u"Belge\u2067ler\u200D"_qs;
    const QString shown = u"Belge⟨U+2067⟩ler⟨U+200D⟩"_qs;
    startWith(listingJson({}, {name}));
    m_server->enqueue(ScriptedAnswer::json(listingJson(name, {})));
    ViewHarness &view = *m_view;
    QTRY_COMPARE(view.rowTitles(), QStringList{shown});
    QQuickItem *tapArea = ViewHarness::findIn(view.row(shown), u"rowTapArea"_qs);

    view.click(tapArea);
    QTRY_COMPARE(m_server->requests().size(), 2);
    // The expected body is built from the raw name, so U+2067 has to arrive as %E2%81%A7. Sending
    // the shown form would ask for a folder that does not exist.
    QCOMPARE(m_server->requests().at(1).body, "action=list&path=" + QUrl::toPercentEncoding(name));
    QTRY_COMPARE(view.text(u"titleLabel"_qs), shown);
}

void TestBrowserView::fileTapDoesNothing()
{
    startWith(listingJson({}, {}, {{u"a.txt"_qs, 1}}));
    ViewHarness &view = *m_view;
    QTRY_COMPARE(view.rowTitles(), QStringList{u"a.txt"_qs});
    QQuickItem *row = view.row(u"a.txt"_qs);
    QVERIFY(!ViewHarness::findIn(row, u"rowTapArea"_qs)); // nothing under the row takes a tap
    // With no tap area to aim at, the click goes to the title, where a user would tap.
    view.click(ViewHarness::findIn(row, u"rowTitle"_qs));
    // The 1 stands for the root list already sent when the window opened.
    expectNothingSentAfter(1);
    QCOMPARE(view.state()->currentPath(), QString());
}

void TestBrowserView::emptyFolder()
{
    // A successful answer without entries is not an error: the label takes the list's place and no
    // message appears.
    startWith(listingJson({}, {}));
    ViewHarness &view = *m_view;
    QTRY_VERIFY(view.isShown(u"emptyLabel"_qs));
    QCOMPARE(view.text(u"emptyLabel"_qs), u"Bu klasör boş."_qs);
    QVERIFY(!view.isShown(u"entryList"_qs));
    QVERIFY(!view.isShown(u"snackBar"_qs));
}

void TestBrowserView::unreachableStore()
{
    // The port is read before the server is destroyed. With nothing listening there any more, the
    // list request fails instead of getting an answer.
    const quint16 port = m_server->port();
    m_server.reset();
    // The override comes before the window is shown, because showing it already sends the first
    // list request.
    EndpointTesting::overrideEndpointUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/api.php").arg(port)));
    showWindow();
    ViewHarness &view = *m_view;
    QTRY_VERIFY(view.isShown(u"emptyLabel"_qs));
    QTRY_COMPARE(view.text(u"snackBarText"_qs), u"Dosyalar yüklenirken hata oluştu."_qs);
    QVERIFY(view.isShown(u"snackBar"_qs));
}

void TestBrowserView::snackBarShowsMessagesInOrder()
{
    startWith(listingJson({}, {}));
    ViewHarness &view = *m_view;
    QTRY_VERIFY(view.isShown(u"emptyLabel"_qs));
    QVERIFY(!view.isShown(u"snackBar"_qs)); // nothing to say yet
    // The bar is still hidden here, so it is looked up with the call that also finds hidden items.
    QQuickItem *snackBar = view.findEvenHidden(u"snackBar"_qs);
    QVERIFY(snackBar);
    // A short duration keeps the waits for the second message and for the hiding brief.
    snackBar->setProperty("duration", 200);
    // Functions written in QML take their arguments as QVariant when called through invokeMethod,
    // hence the Q_ARG type.
    QMetaObject::invokeMethod(snackBar, "show", Q_ARG(QVariant, u"birinci"_qs));
    QMetaObject::invokeMethod(snackBar, "show", Q_ARG(QVariant, u"ikinci"_qs));
    // This is a plain compare on purpose. No event loop runs between the two calls, so the first
    // message cannot have timed out, and seeing it proves that the second one waits instead of
    // replacing it.
    QCOMPARE(view.text(u"snackBarText"_qs), u"birinci"_qs);
    QTRY_COMPARE(view.text(u"snackBarText"_qs), u"ikinci"_qs);
    QTRY_VERIFY(!view.isShown(u"snackBar"_qs));
}

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestBrowserView)
#include "tst_browser_view.moc"
