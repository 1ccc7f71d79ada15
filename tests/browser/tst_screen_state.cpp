/*
 * Drives the file manager's screen state against a recording HTTP server and checks what a view
 * would read from it: path, title, busy state, current row, rows and messages. Answers are queued
 * before the loads that use them and are handed out in queue order, so a script must follow the
 * order of the loads. Waiting runs the event loop until the state stops loading, and the rows are
 * compared after that. Held answers let a test choose the order in which overlapping loads finish.
 * The size text is checked by itself, without a request.
 */
#include "endpoint.h"
#include "entry_list_model.h"
#include "fake_file_dialogs.h"
#include "file_manager_screen_state.h"
#include "listing_json.h"
#include "recording_http_server.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads names through the model's own role, in row order, so a comparison covers both content and
// order.
QStringList rowNames(EntryListModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->data(model->index(row), EntryListModel::NameRole).toString();
    return names;
}

// Entries without a size text, such as folders, give an empty string, which keeps this list the
// same length as the names.
QStringList rowSizes(EntryListModel *model)
{
    QStringList sizes;
    for (int row = 0; row < model->rowCount(); ++row)
        sizes << model->data(model->index(row), EntryListModel::SizeTextRole).toString();
    return sizes;
}

// Cuts off the 17 characters of the fixed prefix and leaves the path percent-encoded, as it was
// sent. A listing of the root gives an empty result.
QByteArray listedPath(const RecordedRequest &request)
{
    // The marker text differs from the empty path of the root, so some other request cannot pass
    // for a root listing.
    return request.body.startsWith("action=list&path=") ? request.body.mid(17) : "<not a listing>";
}

} // namespace

class TestScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls these two slots around every test function, and around every data row of one,
    // so queued answers and request counts do not carry over.
    void init();
    void cleanup();

    void navigatesDownAndBack();
    void goBackAtRootSendsNothing();
    void emptyListing();
    void failedLoadKeepsRows_data();
    void failedLoadKeepsRows();
    void onlyTheNewestLoadIsApplied();
    void currentRowAfterALoad_data();
    void currentRowAfterALoad();
    void rowActions_data();
    void rowActions();
    void malformedListings_data();
    void malformedListings();
    void sizeTexts_data();
    void sizeTexts();

private:
    bool loadAndWait(FileManagerScreenState &state);

    // Exists from init() to cleanup(); the tests borrow it and do not keep it.
    std::unique_ptr<RecordingHttpServer> m_server;
};

void TestScreenState::init()
{
    m_server = std::make_unique<RecordingHttpServer>();
    // The server must exist first, because its endpoint is read here, and the override must be in
    // place before a state sends its first request.
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
}

void TestScreenState::cleanup()
{
    // The override is replaced before the server is destroyed, so it does not go on naming an
    // endpoint that is gone.
    EndpointTesting::overrideEndpointUrl({});
    m_server.reset();
}

// Waits until the state is no longer loading (or was never asked to).
bool TestScreenState::loadAndWait(FileManagerScreenState &state)
{
    // Returns true at once when nothing is loading, so it is useful only if a load sets the busy
    // state before the call that starts it returns. After 5 seconds without an end it returns
    // false, which the callers turn into a test failure.
    return QTest::qWaitFor([&] { return !state.isLoading(); }, 5000);
}

void TestScreenState::navigatesDownAndBack()
{
    FileManagerScreenState state;
    // Watches the model's signals and structure during every load below and reports an
    // inconsistency as a test failure.
    QAbstractItemModelTester tester(state.entries(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // One answer for each load: root, Belgeler, Belgeler/2024, Belgeler, root. Going back asks the
    // server again, so the two parent listings are scripted twice.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs}, {{u"not.txt"_qs, 10}})));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs})));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler/2024"_qs, {}, {{u"rapor.pdf"_qs, 2048}})));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs})));
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs}, {{u"not.txt"_qs, 10}})));

    QCOMPARE(state.title(), u"Ana Dizin"_qs);
    state.reload();
    QVERIFY(state.isLoading());
    QVERIFY(loadAndWait(state));
    QCOMPARE(rowNames(state.entries()), (QStringList{u"Belgeler"_qs, u"Müzik"_qs, u"not.txt"_qs}));

    // One navigation with the path and the rows expected after it; the steps run in sequence on
    // the same state, each starting where the last one ended.
    struct Step {
        std::function<void()> action;
        QString path;
        QStringList rows;
    };
    const QList<Step> steps{
        {[&] { state.enterFolder(u"Belgeler"_qs); }, u"Belgeler"_qs, {u"2024"_qs}},
        {[&] { state.enterFolder(u"2024"_qs); }, u"Belgeler/2024"_qs, {u"rapor.pdf"_qs}},
        {[&] { state.goBack(); }, u"Belgeler"_qs, {u"2024"_qs}},
        {[&] { state.goBack(); }, QString(), {u"Belgeler"_qs, u"Müzik"_qs, u"not.txt"_qs}},
    };
    for (const Step &step : steps) {
        step.action();
        // Path and title are compared before the wait: they change as soon as the step is taken,
        // while the rows follow when the answer arrives.
        QCOMPARE(state.currentPath(), step.path);
        QCOMPARE(state.title(), step.path.isEmpty() ? u"Ana Dizin"_qs : step.path);
        QVERIFY(state.isLoading());
        QVERIFY(loadAndWait(state));
        QCOMPARE(rowNames(state.entries()), step.rows);
    }

    QList<QByteArray> paths;
    for (const RecordedRequest &request : m_server->requests())
        paths << listedPath(request);
    // The slash between folders travels as %2F, so Belgeler/2024 is sent as a single encoded form
    // value.
    QCOMPARE(paths, (QList<QByteArray>{"", "Belgeler", "Belgeler%2F2024", "Belgeler", ""}));
}

void TestScreenState::goBackAtRootSendsNothing()
{
    FileManagerScreenState state;
    // The spy is connected before the call, so even a busy state that flickers on and off would be
    // counted.
    QSignalSpy loading(&state, &FileManagerScreenState::isLoadingChanged);
    state.goBack();
    QCOMPARE(state.currentPath(), QString());
    QVERIFY(!state.isLoading());
    QCOMPARE(loading.count(), 0);
    // Had it sent anything, that would have reached the server before this refresh.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {})));
    state.reload();
    QVERIFY(loadAndWait(state));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(listedPath(m_server->requests().first()), QByteArray());
}

void TestScreenState::emptyListing()
{
    FileManagerScreenState state;
    QSignalSpy messages(&state, &FileManagerScreenState::statusMessage);
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {})));
    state.reload();
    QVERIFY(loadAndWait(state));
    QVERIFY(state.isEmpty());
    QCOMPARE(state.entries()->rowCount(), 0);
    // An empty folder is a successful load: the state reports itself empty and sends no message.
    QCOMPARE(messages.count(), 0);
}

void TestScreenState::failedLoadKeepsRows_data()
{
    // Each row is the answer to the second load. The expectations are the same for all of them, so
    // a new kind of failure needs only a row here.
    QTest::addColumn<ScriptedAnswer>("failure");
    ScriptedAnswer closed;
    closed.mode = ScriptedAnswer::Mode::CloseAtOnce;
    QTest::addRow("error status") << ScriptedAnswer::json(R"({"status":"error","message":"yok"})");
    QTest::addRow("null answer") << ScriptedAnswer::json("null");
    QTest::addRow("connection closed") << closed;
    QTest::addRow("html error page") << ScriptedAnswer{500, {{"Content-Type", "text/html"}}, "<h1>500</h1>", {}};
}

// A failed load leaves the previous folder's rows under the new title.
void TestScreenState::failedLoadKeepsRows()
{
    QFETCH(ScriptedAnswer, failure);
    FileManagerScreenState state;
    QSignalSpy messages(&state, &FileManagerScreenState::statusMessage);
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs}, {{u"a.txt"_qs, 1}})));
    // The first load has to succeed, otherwise there would be no earlier rows to keep.
    m_server->enqueue(failure);
    state.reload();
    QVERIFY(loadAndWait(state));

    state.enterFolder(u"Belgeler"_qs);
    QVERIFY(loadAndWait(state));
    // The path is not rolled back when the load fails: it already names the folder that was
    // entered.
    QCOMPARE(state.currentPath(), u"Belgeler"_qs);
    QCOMPARE(state.title(), u"Belgeler"_qs);
    QCOMPARE(rowNames(state.entries()), (QStringList{u"Belgeler"_qs, u"a.txt"_qs}));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().first().toString(), u"Dosyalar yüklenirken hata oluştu."_qs);
}

// Overlapping loads: an older answer arriving late never replaces the rows
// of the folder now on show, and the busy indicator follows the newest load.
void TestScreenState::onlyTheNewestLoadIsApplied()
{
    FileManagerScreenState state;
    QSignalSpy messages(&state, &FileManagerScreenState::statusMessage);
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs})));
    state.reload();
    QVERIFY(loadAndWait(state));
    // Connected after the first load, so that load is not part of the count checked at the end.
    QSignalSpy applied(&state, &FileManagerScreenState::listingChanged);

    ScriptedAnswer hold;
    hold.mode = ScriptedAnswer::Mode::NeverAnswer;
    m_server->enqueue(hold); // Belgeler
    m_server->enqueue(hold); // back at the root
    // Each request is held before the next is sent, so the held order is the
    // order they were made in (a busy machine may accept them swapped).
    state.enterFolder(u"Belgeler"_qs);
    QTRY_COMPARE(m_server->heldCount(), 1);
    state.goBack();
    QTRY_COMPARE(m_server->heldCount(), 2);

    // The newest (root) answers first; the older one is still out.
    m_server->answerHeld(1, ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs, u"Müzik"_qs})));
    // Held requests are numbered from 0 in arrival order, so index 1 was the root's. Its rows must
    // appear while Belgeler, at index 0, is still waiting.
    QTRY_COMPARE(rowNames(state.entries()), (QStringList{u"Belgeler"_qs, u"Müzik"_qs}));
    QVERIFY(!state.isLoading());

    m_server->answerHeld(0, ScriptedAnswer::json(listingJson(u"Belgeler"_qs, {u"2024"_qs})));
    // The closed connections are the first reload, the root and now Belgeler, 3 in all. Waiting
    // for this count makes sure the late answer has gone out before the rows are checked;
    // comparing at once would prove nothing.
    QTRY_COMPARE(m_server->closedConnectionCount(), 3);
    QCOMPARE(state.currentPath(), QString());
    QCOMPARE(rowNames(state.entries()), (QStringList{u"Belgeler"_qs, u"Müzik"_qs}));

    // And the other way round: an older load finishing does not end the newest one's busy state.
    m_server->enqueue(hold); // refresh, held
    m_server->enqueue(hold); // second refresh, held
    // The rows on show each time the busy state ends: only the newest load may end it.
    QList<QStringList> rowsWhenIdle;
    connect(&state, &FileManagerScreenState::isLoadingChanged, &state, [&] {
        // Reading the rows inside the signal also fixes the order of events: the new rows must be
        // in the model before the busy state ends.
        if (!state.isLoading())
            rowsWhenIdle << rowNames(state.entries());
    });
    state.reload();
    QTRY_COMPARE(m_server->heldCount(), 1);
    state.reload();
    QTRY_COMPARE(m_server->heldCount(), 2);
    m_server->answerHeld(0, ScriptedAnswer::json(listingJson({}, {u"eski"_qs})));
    // The older refresh makes the fourth closed connection. The state must still be busy, since
    // the second refresh is unanswered.
    QTRY_COMPARE(m_server->closedConnectionCount(), 4);
    QVERIFY(state.isLoading());
    // Answering a request takes it off the held list, so the second refresh has moved from index 1
    // to index 0.
    m_server->answerHeld(0, ScriptedAnswer::json(listingJson({}, {u"yeni"_qs})));
    QTRY_VERIFY(!state.isLoading());
    QCOMPARE(rowNames(state.entries()), QStringList{u"yeni"_qs});
    // A single entry means the busy state ended once, and with the newest rows already on show.
    QCOMPARE(rowsWhenIdle, QList<QStringList>{{u"yeni"_qs}});
    // The late answers came in before the newest and were dropped: the root's and "yeni" alone were applied.
    QCOMPARE(applied.count(), 2);
    // Answers that are dropped for being out of date are not reported as failures.
    QCOMPARE(messages.count(), 0);
}

void TestScreenState::currentRowAfterALoad_data()
{
    QTest::addColumn<QString>("step"); // from folder "Üst" with rows A, B, C and B current
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("current"); // null: no row
    // B moves from row 1 to row 2 because Yeni is inserted before it, and the current row follows
    // the name.
    QTest::addRow("reload: the same name")
        << u"reload"_qs << listingJson(u"Üst"_qs, {u"A"_qs, u"Yeni"_qs, u"B"_qs, u"C"_qs}) << u"B"_qs;
    // B was at row 1 and is gone, so row 1 stays current and now holds C.
    QTest::addRow("reload, the name gone: the same position")
        << u"reload"_qs << listingJson(u"Üst"_qs, {u"A"_qs, u"C"_qs, u"D"_qs}) << u"C"_qs;
    // Row 1 no longer exists in a list of one, so the position is pulled back to row 0.
    QTest::addRow("reload, past the end: the last row") << u"reload"_qs << listingJson(u"Üst"_qs, {u"A"_qs}) << u"A"_qs;
    QTest::addRow("reload, now empty: no row") << u"reload"_qs << listingJson(u"Üst"_qs, {}) << QString();
    QTest::addRow("enter: the first row") << u"enter"_qs << listingJson(u"Üst/B"_qs, {u"x"_qs, u"y"_qs}) << u"x"_qs;
    // Going back selects the folder just left, here at row 1, rather than the first row.
    QTest::addRow("back: the folder left")
        << u"back"_qs << listingJson({}, {u"Alt"_qs, u"Üst"_qs, u"Zz"_qs}) << u"Üst"_qs;
    QTest::addRow("back, the folder left gone: the first row")
        << u"back"_qs << listingJson({}, {u"Alt"_qs, u"Zz"_qs}) << u"Alt"_qs;
    // Üst is at row 1, but as a file. The search for the folder left looks at folders alone, so
    // row 0 is chosen.
    QTest::addRow("back, only a file of its name: the first row")
        << u"back"_qs << listingJson({}, {u"Alt"_qs}, {{u"Üst"_qs, 1}}) << u"Alt"_qs;
}

// Where the current row is after each kind of load: the view only shows it.
void TestScreenState::currentRowAfterALoad()
{
    QFETCH(QString, step);
    QFETCH(QByteArray, after);
    QFETCH(QString, current);
    FileManagerScreenState state;
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Üst"_qs})));
    m_server->enqueue(ScriptedAnswer::json(listingJson(u"Üst"_qs, {u"A"_qs, u"B"_qs, u"C"_qs})));
    // The third answer serves whichever step the data row names, since each step causes one load.
    m_server->enqueue(ScriptedAnswer::json(after));
    state.reload();
    QVERIFY(loadAndWait(state));
    state.enterFolder(u"Üst"_qs);
    QVERIFY(loadAndWait(state));
    QCOMPARE(state.currentRow(), 0);
    // Moves to B, away from the row 0 that entering a folder selects, so that keeping a row and
    // resetting it give different results.
    state.setCurrentRow(1);

    if (step == u"reload"_qs)
        state.reload();
    else if (step == u"enter"_qs)
        state.enterFolder(u"B"_qs);
    else
        state.goBack();
    QVERIFY(loadAndWait(state));
    // The wait also succeeds when nothing was sent; three requests prove that the step really
    // loaded.
    QCOMPARE(m_server->requests().size(), 3);
    const int row = state.currentRow();
    // A negative row means no current row and becomes a null string. A row beyond the end gets a
    // marker text, so it cannot be mistaken for no row.
    QCOMPARE(row < 0 ? QString() : rowNames(state.entries()).value(row, u"<out of range>"_qs), current);
}

void TestScreenState::rowActions_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<RowActions::Action>("action");
    QTest::addColumn<QString>("opens"); // a prompt's title, "folder dialog", or null: nothing
    QTest::addRow("download a file") << u"rapor.pdf"_qs << RowActions::Download << u"folder dialog"_qs;
    // Download applies to files, so for a folder neither route may open anything.
    QTest::addRow("download a folder: nothing") << u"Belgeler"_qs << RowActions::Download << QString();
    QTest::addRow("rename a folder") << u"Belgeler"_qs << RowActions::Rename << u"Yeniden Adlandır"_qs;
    QTest::addRow("rename a file") << u"rapor.pdf"_qs << RowActions::Rename << u"Yeniden Adlandır"_qs;
    QTest::addRow("delete a folder") << u"Belgeler"_qs << RowActions::Delete << u"Silmek İstediğinize Emin Misiniz?"_qs;
}

// A row action runs where it applies, whether the menu names the entry or a
// shortcut takes the current row; the first thing it does is open its dialog.
void TestScreenState::rowActions()
{
    QFETCH(QString, row);
    QFETCH(RowActions::Action, action);
    QFETCH(QString, opens);
    auto owned = std::make_unique<FakeFileDialogs>();
    // Ownership moves to the service on the next line; this plain pointer is kept to read the
    // counter and is valid until the guard resets the instance.
    FakeFileDialogs *dialogs = owned.get();
    FileDialogService::setInstance(std::move(owned));
    // A failing comparison returns early, and the guard still runs then. It is declared before the
    // state, so the state is destroyed first and the fake dialogs are still installed while that
    // happens.
    auto resetDialogs = qScopeGuard([] { FileDialogService::setInstance(nullptr); });

    FileManagerScreenState state;
    QStringList shown;
    // Left unanswered: each prompt is answered no when the state goes.
    connect(&state, &FileManagerScreenState::promptRequested, this,
        [&](PromptRequest *request) { shown << request->title; });
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"Belgeler"_qs}, {{u"rapor.pdf"_qs, 1}})));
    state.reload();
    QVERIFY(loadAndWait(state));
    const int index = rowNames(state.entries()).indexOf(row);
    // Makes the entry current for the shortcut route; the menu route passes path, name and kind
    // explicitly.
    state.setCurrentRow(index);

    const QModelIndex entry = state.entries()->index(index);
    state.act(action, entry.data(EntryListModel::PathRole).toString(), row,
        entry.data(EntryListModel::IsFolderRole).toBool());
    state.actOnCurrentRow(action);
    // The action runs twice, once by each route, so a dialog that applies is expected 2 times and
    // one that does not 0 times.
    const int times = opens.isNull() ? 0 : 2;
    QCOMPARE(dialogs->folderDialogsShown, opens == u"folder dialog"_qs ? times : 0);
    // Checked together with the folder dialog count, so an action that opens the wrong kind of
    // dialog fails as well.
    QCOMPARE(shown, opens.isNull() || opens == u"folder dialog"_qs ? QStringList() : QStringList(times, opens));
}

void TestScreenState::malformedListings_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<bool>("failureMessage");

    // The row left by the good load that comes first. An answer without a usable data object fails
    // as a whole, so this row stays and a message is sent.
    const QStringList previous{u"önceki"_qs};
    QTest::addRow("no data") << QByteArray(R"({"status":"success"})") << previous << QStringList{QString()} << true;
    QTest::addRow("data not an object") << QByteArray(R"({"status":"success","data":[1]})") << previous
                                        << QStringList{QString()} << true;
    // A list of the wrong type counts as empty and does not spoil the other one: the file is still
    // shown, with 1024 bytes as 1.00 KB.
    QTest::addRow("folders not an array")
        << QByteArray(R"({"status":"success","data":{"folders":"x","files":[{"name":"a","path":"a","size":1024}]}})")
        << QStringList{u"a"_qs} << QStringList{u"1.00 KB"_qs} << false;
    QTest::addRow("files missing") << QByteArray(R"({"status":"success","data":{"folders":[{"name":"f","path":"f"}]}})")
                                   << QStringList{u"f"_qs} << QStringList{QString()} << false;
    // An entry needs a non-empty text name and a path. The number, the null, the numeric name, the
    // missing name, the missing path and the empty name all drop out, which leaves "ok", and no
    // message is sent.
    QTest::addRow("bad entries skipped") << QByteArray(
        R"({"status":"success","data":{"folders":[3,{"name":5,"path":"x"},{"path":"y"},)"
        R"({"name":"ok","path":"ok"},{"name":"nopath"}],"files":[null,{"name":"","path":"e"}]}})")
                                         << QStringList{u"ok"_qs} << QStringList{QString()} << false;
    // A bad or missing size does not drop the file; it just leaves the size text empty. The text
    // "12" is not converted to a number.
    QTest::addRow("size not a number") << QByteArray(
        R"({"status":"success","data":{"folders":[],"files":[{"name":"s","path":"s","size":"12"},)"
        R"({"name":"n","path":"n"},{"name":"v","path":"v","size":512}]}})")
                                       << QStringList{u"s"_qs, u"n"_qs, u"v"_qs}
                                       << QStringList{QString(), QString(), u"0.50 KB"_qs} << false;
    // The model passes the name on unchanged, tags included. A size of 0 is a real size and gives
    // 0.00 KB, unlike a missing one.
    QTest::addRow("markup shown as text")
        << QByteArray(R"({"status":"success","data":{"folders":[],"files":[{"name":"<b>x</b>","path":"p","size":0}]}})")
        << QStringList{u"<b>x</b>"_qs} << QStringList{u"0.00 KB"_qs} << false;
}

void TestScreenState::malformedListings()
{
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, sizes);
    QFETCH(bool, failureMessage);

    FileManagerScreenState state;
    QAbstractItemModelTester tester(state.entries(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy messages(&state, &FileManagerScreenState::statusMessage);
    // The good listing goes first, so that kept rows and replaced rows can be told apart after the
    // second load.
    m_server->enqueue(ScriptedAnswer::json(listingJson({}, {u"önceki"_qs})));
    m_server->enqueue(ScriptedAnswer::json(listing));
    state.reload();
    QVERIFY(loadAndWait(state));
    state.reload();
    QVERIFY(loadAndWait(state));

    QCOMPARE(rowNames(state.entries()), rows);
    // Sizes are compared row by row with the names, so a size attached to the wrong entry fails
    // here.
    QCOMPARE(rowSizes(state.entries()), sizes);
    QCOMPARE(messages.count(), failureMessage ? 1 : 0);
}

void TestScreenState::sizeTexts_data()
{
    // Holds a JSON value instead of a number, so that a row can also carry a size of the wrong
    // type.
    QTest::addColumn<QJsonValue>("size");
    QTest::addColumn<QString>("text");
    QTest::addRow("1024") << QJsonValue(1024) << u"1.00 KB"_qs;
    QTest::addRow("512") << QJsonValue(512) << u"0.50 KB"_qs;
    // 10 / 1024 is about 0.0098, which rounds to 0.01 with two decimals.
    QTest::addRow("10") << QJsonValue(10) << u"0.01 KB"_qs;
    QTest::addRow("0") << QJsonValue(0) << u"0.00 KB"_qs;
    // 5 GiB is 5368709120 bytes, and divided by 1024 that is 5242880. The factor 5.0 makes the
    // product a double, as it would overflow a 32-bit int.
    QTest::addRow("5 GiB stays in KB, no grouping") << QJsonValue(5.0 * 1024 * 1024 * 1024) << u"5242880.00 KB"_qs;
    QTest::addRow("1536") << QJsonValue(1536) << u"1.50 KB"_qs;
    QTest::addRow("not a number") << QJsonValue(u"1024"_qs) << QString();
}

void TestScreenState::sizeTexts()
{
    QFETCH(QJsonValue, size);
    QFETCH(QString, text);
    // A locale with a decimal comma and dot grouping must change nothing.
    const QLocale before;
    // The default locale belongs to the whole process, so the one in force was saved first.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString shown = sizeText(size.isDouble() ? size.toDouble() : std::nan("")); // not a number: NaN
    // Restored before the comparison, because a failing QCOMPARE returns from the function and
    // would leave the Turkish locale set for later rows.
    QLocale::setDefault(before);
    QCOMPARE(shown, text);
}

// Creates the application object that the event loop, and with it the waiting in these tests,
// depends on.
QTEST_MAIN(TestScreenState)
#include "tst_screen_state.moc"
