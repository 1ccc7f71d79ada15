// The real window, headless, while the store fails under it: the store goes
// away and comes back, or takes a request and never answers. The screen keeps
// its rows, says what went wrong, and every control keeps working.

#include "api_service.h"
#include "listing_json.h"
#include "store_server.h"
#include "view_test_case.h"

#include <QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

const QString loadFailed = u"Dosyalar yüklenirken hata oluştu."_qs;

/// The companion store in this process, serving `root` on loopback.
class LiveStore
{
public:
    LiveStore(const QString &root, int port)
    {
        std::string error;
        std::optional<store::StoreRoot> opened = store::StoreRoot::open(store::pathFromUtf8(root.toStdString()), error);
        if (!opened)
            qFatal("LiveStore: %s", error.c_str());
        m_server = std::make_unique<store::StoreServer>(
            store::StoreCommands(std::move(*opened)), [](const std::string &) {});
        m_port = m_server->bind("127.0.0.1", port);
        if (m_port > 0)
            m_server->start();
    }
    int port() const { return m_port; }
    QUrl endpoint() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/api.php").arg(m_port)); }

private:
    std::unique_ptr<store::StoreServer> m_server;
    int m_port = -1;
};

} // namespace

class TestViewFaults : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void init() { openSession(); }
    void cleanup() { closeSession(); }

    void storeGoesAwayAndComesBack();
    void silentStoreLeavesTheViewUsable();
    void promptOpenWhenTheScreenGoes_data();
    void promptOpenWhenTheScreenGoes();

private:
    static QObject *child(const ViewHarness &view, const QString &name)
    {
        return view.find(u"fileManagerScreen"_qs)->findChild<QObject *>(name);
    }
    static void cancelNewFolderDialog(const ViewHarness &view);
};

// The new-folder dialog opens and closes again, and sends nothing.
void TestViewFaults::cancelNewFolderDialog(const ViewHarness &view)
{
    QObject *dialog = child(view, u"promptDialog"_qs);
    view.click(u"newFolderButton"_qs);
    QTRY_VERIFY(dialog->property("opened").toBool());
    view.click(u"promptCancel"_qs);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestViewFaults::storeGoesAwayAndComesBack()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(u"Belgeler"_qs));
    QFile file(root.filePath(u"not.txt"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("0123456789") == 10);
    file.close();

    auto store = std::make_unique<LiveStore>(root.path(), 0);
    const int port = store->port();
    QVERIFY(port > 0);
    EndpointTesting::overrideEndpointUrl(store->endpoint());
    showWindow();
    ViewHarness &view = *m_view;
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"not.txt"_qs}));

    store.reset();
    view.click(u"refreshButton"_qs);
    QTRY_COMPARE(view.text(u"snackBarText"_qs), loadFailed);
    QTRY_VERIFY(!view.state()->isLoading());
    QCOMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"not.txt"_qs}));

    // The controls still work against a store that is not there.
    cancelNewFolderDialog(view);
    view.click(ViewHarness::findIn(view.row(u"Belgeler"_qs), u"rowTapArea"_qs));
    QTRY_COMPARE(m_messages->count(), 2);
    QTRY_VERIFY(!view.state()->isLoading());
    QCOMPARE(view.text(u"titleLabel"_qs), u"Belgeler"_qs);
    view.click(u"backButton"_qs);
    QTRY_COMPARE(m_messages->count(), 3);
    QCOMPARE(messages(), (QStringList{loadFailed, loadFailed, loadFailed}));
    QCOMPARE(view.text(u"titleLabel"_qs), u"Ana Dizin"_qs);

    // Back on the same address, with a folder more: a refresh shows it.
    QVERIFY(QDir(root.path()).mkpath(u"Yeni"_qs));
    store = std::make_unique<LiveStore>(root.path(), port);
    QCOMPARE(store->port(), port);
    view.click(u"refreshButton"_qs);
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"Yeni"_qs, u"not.txt"_qs}));
    QCOMPARE(m_messages->count(), 3);
}

// A refresh that never gets an answer holds the busy indicator, not the
// screen: dialogs, back, the row menu and later loads all go on, and the
// late answer, when it comes, changes nothing.
void TestViewFaults::silentStoreLeavesTheViewUsable()
{
    RecordingHttpServer &server = *m_server;
    ScriptedAnswer silent;
    silent.mode = ScriptedAnswer::Mode::NeverAnswer;
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"not.txt"_qs, 10}}));
    server.enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs}, {{u"a.txt"_qs, 1}})));
    server.enqueue(silent);

    ViewHarness &view = *m_view;
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"not.txt"_qs}));
    view.click(ViewHarness::findIn(view.row(u"Belgeler"_qs), u"rowTapArea"_qs));
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"2024"_qs, u"a.txt"_qs}));

    view.click(u"refreshButton"_qs);
    QTRY_COMPARE(server.heldCount(), 1);
    QVERIFY(view.isShown(u"busyIndicator"_qs));

    cancelNewFolderDialog(view);
    QCOMPARE(server.requests().size(), 3);

    // Back to the root while the refresh of Belgeler is still out: the
    // newest load decides what is shown and when the indicator goes.
    server.enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs})));
    view.click(u"backButton"_qs);
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"Müzik"_qs}));
    QCOMPARE(view.text(u"titleLabel"_qs), u"Ana Dizin"_qs);
    QVERIFY(!view.isShown(u"busyIndicator"_qs));
    QCOMPARE(server.heldCount(), 1);

    QObject *menu = child(view, u"rowMenu"_qs);
    view.click(ViewHarness::findIn(view.row(u"Müzik"_qs), u"rowMenuButton"_qs));
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(view.window(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());

    server.enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs, u"Yeni"_qs})));
    view.click(u"refreshButton"_qs);
    QTRY_COMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"Müzik"_qs, u"Yeni"_qs}));

    // The silent store finally answers Belgeler's old refresh.
    QSignalSpy applied(view.state(), &FileManagerScreenState::listingChanged);
    server.answerHeld(0, ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"eski"_qs})));
    QTRY_COMPARE(server.closedConnectionCount(), server.requests().size());
    QCOMPARE(view.rowTitles(), (QStringList{u"Belgeler"_qs, u"Müzik"_qs, u"Yeni"_qs}));
    QCOMPARE(view.text(u"titleLabel"_qs), u"Ana Dizin"_qs);
    QVERIFY(!view.isShown(u"busyIndicator"_qs));
    QCOMPARE(m_messages->count(), 0);
    // Read by the time a later refresh is shown, the late answer was dropped.
    expectNothingSentAfter(int(server.requests().size()), listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs, u"Yeni"_qs}));
    QCOMPARE(applied.count(), 1); // the refresh's own
}

void TestViewFaults::promptOpenWhenTheScreenGoes_data()
{
    QTest::addColumn<bool>("answeredYes");
    QTest::addRow("never answered") << false;
    QTest::addRow("yes on the way when it goes") << true;
}

// A question still open when the screen goes ends its flow there: the
// question is freed and nothing is sent, not even for a yes in flight.
void TestViewFaults::promptOpenWhenTheScreenGoes()
{
    QFETCH(bool, answeredYes);
    RecordingHttpServer &server = *m_server;

    auto state = std::make_unique<FileManagerScreenState>();
    QPointer<PromptRequest> request;
    connect(
        state.get(), &FileManagerScreenState::promptRequested, this, [&](PromptRequest *asked) { request = asked; });
    state->createFolder();
    QVERIFY(request);
    if (answeredYes)
        request->finish(true, u"Yeni"_qs);
    state.reset();
    QVERIFY(request.isNull());

    // Anything the flow had started would have gone out before this listing.
    QVERIFY(QCoro::waitFor(ApiService::listFiles(u"sonra"_qs)).has_value());
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().body, QByteArray("action=list&path=sonra"));
}

QTEST_MAIN(TestViewFaults)
#include "tst_view_faults.moc"
