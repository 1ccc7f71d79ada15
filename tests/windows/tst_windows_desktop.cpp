// The desktop integration's Windows side, for real: the UI thread's
// execution state and the taskbar button of a real window. Runs on the
// Windows platform plugin (under wine: Xvfb, where the taskbar list may be
// missing and the progress then does nothing).

#include "desktop_transfer_watch.h"
#include "endpoint.h"
#include "recording_http_server.h"
#include "sleep_inhibitor.h"
#include "taskbar_progress.h"
#include "transfer_queue.h"

#include "wine.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <windows.h>

namespace {
// This thread's execution state, read by setting it to what it should be:
// the answer is the state before the call.
EXECUTION_STATE stateExpectingLock(bool locked)
{
    return SetThreadExecutionState(locked ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

constexpr EXECUTION_STATE lockBits = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
} // namespace

class TestWindowsDesktop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sleepLockIsTheThreadsState();
    void taskbarProgressOnAWindow();
    void taskbarWithoutAWindowDoesNothing();
    void transfersDriveTheRealDesktop();
};

void TestWindowsDesktop::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"windows"_qs);
    stateExpectingLock(false);
}

void TestWindowsDesktop::sleepLockIsTheThreadsState()
{
    SleepInhibitor inhibitor;
    QVERIFY(!inhibitor.isHeld());
    inhibitor.inhibit();
    QVERIFY(inhibitor.isHeld());
    QCOMPARE(stateExpectingLock(true) & lockBits, lockBits);
    inhibitor.inhibit(); // once is enough; a second call changes nothing
    inhibitor.release();
    QVERIFY(!inhibitor.isHeld());
    QCOMPARE(stateExpectingLock(false) & lockBits, EXECUTION_STATE(ES_CONTINUOUS));

    // A lock still held goes with its owner.
    {
        SleepInhibitor owner;
        owner.inhibit();
    }
    QCOMPARE(stateExpectingLock(false) & lockBits, EXECUTION_STATE(ES_CONTINUOUS));
}

void TestWindowsDesktop::taskbarProgressOnAWindow()
{
    QWindow window;
    window.resize(320, 200);
    window.show();
    // As in tst_windows_dialogs: wine on some X servers makes no native window.
    if (!QTest::qWaitForWindowExposed(&window) && runsUnderWine())
        QSKIP("wine could not create a native window on this display");
    QVERIFY(window.isExposed());
    TaskbarProgress taskbar(&window);
    // The ctest run with wine's explorerframe.dll turned off has no taskbar list.
    const bool taken = qEnvironmentVariableIsSet("TASKBAR_LIST_DISABLED");
    QCOMPARE(taskbar.isAvailable(), !taken);
    if (!taskbar.isAvailable()) {
        // Nothing is drawn, and nothing fails.
        QVERIFY(runsUnderWine());
        qInfo("no taskbar list on this system: the progress stays undrawn");
        QVERIFY(!taskbar.setRunning(0.5));
        QVERIFY(!taskbar.setFailed());
        QVERIFY(!taskbar.clear());
        return;
    }
    QVERIFY(taskbar.setRunning(0.0));
    QVERIFY(taskbar.setRunning(0.42));
    QVERIFY(taskbar.setRunning(1.5)); // clamped, not refused
    QVERIFY(taskbar.setFailed());
    QVERIFY(taskbar.clear());
}

void TestWindowsDesktop::taskbarWithoutAWindowDoesNothing()
{
    QWindow never; // never shown: no native window, none made for the taskbar
    TaskbarProgress hidden(&never);
    QVERIFY(!hidden.setRunning(0.5));
    QVERIFY(!never.handle());
    auto *gone = new QWindow;
    gone->show();
    TaskbarProgress orphan(gone);
    delete gone;
    QVERIFY(!orphan.setRunning(0.5));
    QVERIFY(!orphan.clear());
}

// The watch over a real transfer, with the system's desktop behind it.
void TestWindowsDesktop::transfersDriveTheRealDesktop()
{
    RecordingHttpServer server;
    EndpointTesting::overrideEndpointUrl(server.endpoint());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QWindow window; // its taskbar button, where the system draws one
    window.show();
    TransferQueue queue;
    DesktopTransferWatch watch(queue.model(), systemDesktopProgress(&window));

    ScriptedAnswer hold;
    hold.mode = ScriptedAnswer::Mode::NeverAnswer;
    server.enqueue(hold);
    auto flow = queue.download(u"a.txt"_qs, SaveTarget::open(folder.filePath(u"a.txt"_qs)), ReplaceRule::nothing(),
        [] { return []() -> QCoro::Task<std::optional<ReplaceRule>> { co_return std::nullopt; }(); });
    QTRY_COMPARE(server.heldCount(), 1);
    QCOMPARE(stateExpectingLock(true) & lockBits, lockBits);

    server.answerHeld(0, ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "tamam", {}});
    QTRY_VERIFY(!queue.model()->busy());
    QCOMPARE(stateExpectingLock(false) & lockBits, EXECUTION_STATE(ES_CONTINUOUS));
    EndpointTesting::overrideEndpointUrl({});
}

QTEST_MAIN(TestWindowsDesktop)
#include "tst_windows_desktop.moc"
