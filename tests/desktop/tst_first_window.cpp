#include "endpoint.h"
#include "file_manager_app.h"
#include "file_manager_screen_state.h"
#include "first_window.h"
#include "recording_http_server.h"
#include "wine.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

// The program's first window on the screen it gets: run at several scales
// (QT_SCALE_FACTOR on Linux, LogPixels under wine; tests/desktop/CMakeLists.txt,
// scripts/windows/scales.sh).
class TestFirstWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fitsTheWorkArea_data();
    void fitsTheWorkArea();
    void opensInsideTheScreen();
};

void TestFirstWindow::fitsTheWorkArea_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("window");
    // 1280×800 at 100, 125, 150 and 200 %, in logical pixels, no taskbar.
    QTest::newRow("100 %") << QRect(0, 0, 1280, 800) << QMargins() << QRect(160, 80, 960, 640);
    QTest::newRow("125 %") << QRect(0, 0, 1024, 640) << QMargins() << QRect(51, 32, 921, 576);
    QTest::newRow("150 %") << QRect(0, 0, 853, 533) << QMargins() << QRect(43, 27, 767, 479);
    QTest::newRow("200 %") << QRect(0, 0, 640, 400) << QMargins() << QRect(32, 20, 576, 360);
    // A frame is centred with the window; a taskbar takes its part of the screen.
    QTest::newRow("150 %, framed, taskbar below")
        << QRect(0, 0, 853, 507) << QMargins(5, 31, 5, 5) << QRect(43, 38, 767, 456);
    QTest::newRow("a frame too tall for the rest")
        << QRect(0, 0, 1280, 450) << QMargins(0, 45, 0, 5) << QRect(160, 45, 960, 400);
    QTest::newRow("on a second screen") << QRect(1280, -200, 1280, 800) << QMargins() << QRect(1440, -120, 960, 640);
    // Too small for the layout: its minimum, title bar on the screen.
    QTest::newRow("tiny") << QRect(0, 0, 400, 300) << QMargins(1, 20, 1, 1) << QRect(1, 20, 420, 360);
}

void TestFirstWindow::fitsTheWorkArea()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, window);
    QCOMPARE(firstWindowGeometry(available, frame), window);
}

void TestFirstWindow::opensInsideTheScreen()
{
    RecordingHttpServer server;
    server.setDefaultAnswer(ScriptedAnswer::json(R"({"status":"success","path":"","folders":[],"files":[]})"));
    EndpointTesting::overrideEndpointUrl(server.endpoint());

    const FileManagerApp app;
    QQmlApplicationEngine engine;
    QVERIFY(app.show(engine));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // As in tst_windows_dialogs: wine on some X servers makes no native window.
    if (!QTest::qWaitForWindowExposed(window) && runsUnderWine())
        QSKIP("wine could not create a native window on this display");
    QVERIFY(window->isExposed());

    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    qInfo("scale %g, work area %dx%d%+d%+d, window %dx%d, with its frame %dx%d%+d%+d",
        window->devicePixelRatio(), available.width(), available.height(), available.x(), available.y(),
        window->width(), window->height(), frame.width(), frame.height(), frame.x(), frame.y());
    QVERIFY2(available.contains(frame), "the window, frame included, leaves the work area");
    QVERIFY(window->width() <= 960 && window->height() <= 640);
    QVERIFY(window->width() >= window->minimumWidth() && window->height() >= window->minimumHeight());
    // Centred: the gaps either side differ by a pixel's rounding at most.
    QVERIFY(qAbs((frame.left() - available.left()) - (available.right() - frame.right())) <= 1);
    QVERIFY(qAbs((frame.top() - available.top()) - (available.bottom() - frame.bottom())) <= 1);
    // On the 1280×800 test screen without a taskbar, the sizes worked out by hand.
    const QSize pixels = window->screen()->geometry().size() * window->devicePixelRatio();
    if (pixels == QSize(1280, 800) && available == window->screen()->geometry()) {
        const QMap<int, QSize> sizes{{100, {960, 640}}, {125, {921, 576}}, {150, {767, 479}}, {200, {576, 360}}};
        const int percent = qRound(window->devicePixelRatio() * 100);
        QVERIFY2(sizes.contains(percent), qPrintable(u"no size worked out for %1 %"_qs.arg(percent)));
        QCOMPARE(window->size(), sizes.value(percent));
    }
    // The root's listing answered before the window goes: nothing is left in flight.
    const auto *state = window->findChild<FileManagerScreenState *>();
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), 30000);
    EndpointTesting::overrideEndpointUrl({});
}

QTEST_MAIN(TestFirstWindow)
#include "tst_first_window.moc"
