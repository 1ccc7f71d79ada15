// bench-selection: opens the real window offscreen on a big folder, then
// presses Ctrl+A and Escape a few times and times each from the key press
// until the selection and the selection bar's figures are updated, and
// until the next frame with them is drawn.

#include "endpoint.h"
#include "file_manager_app.h"
#include "file_manager_screen_state.h"
#include "probes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Measures selecting everything and clearing it again on a list of a given size. After the window
// has focus and the folder shows the expected number of rows, each run presses Ctrl+A and then
// Escape, so every run begins with nothing selected. A press yields two times from one clock: when
// the key call returns, and when a frame has been swapped. Model and selection bar are checked in
// between, so a fast press that did nothing isn't taken for a good result.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// Looks through visual children, which include hidden items, so the selection bar can be found
// before anything is selected.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Sorts its own copy and takes the middle value, index 3 of seven runs, so a single slow run
// doesn't shift the figure. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 4) {
        std::fputs("usage: bench-selection URL FOLDER ROWS\n", stderr);
        return 2;
    }
    EndpointTesting::overrideEndpointUrl(QUrl(args[1]));
    const QString folder = args[2];
    const int rows = args[3].toInt();

    const FileManagerApp app;
    QQmlApplicationEngine engine;
    if (!app.show(engine))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    QQuickItem *screen = window ? findItem(window->contentItem(), QStringLiteral("fileManagerScreen")) : nullptr;
    auto *state = screen ? screen->property("screenState").value<FileManagerScreenState *>() : nullptr;
    QQuickItem *bar = screen ? findItem(screen, QStringLiteral("selectionBar")) : nullptr;
    QQuickItem *barText = bar ? findItem(bar, QStringLiteral("selectionText")) : nullptr;
    if (!state || !barText)
        return 1;
    window->requestActivate();
    if (!spinUntil([&] { return !state->isLoading() && QGuiApplication::focusWindow() == window; }, 30000))
        return 1;
    state->enterFolder(folder);
    // The row count given on the command line must match the folder exactly; otherwise this waits
    // out its two minutes and the bench ends with 1.
    if (!spinUntil([&] { return !state->isLoading() && state->entries()->rowCount() == rows; }, 120000))
        return 1;
    spinUntil([] { return false; }, 200); // the rows drawn

    // The text the bar must begin with: for 5000 rows, "5000 öğe seçili". Only the start is
    // compared, so further figures may follow it.
    const QString allText = QStringLiteral("%1 öğe seçili").arg(rows);
    std::vector<double> selectMs, selectDrawnMs, clearMs, clearDrawnMs;
    bool ok = true;
    for (int run = 0; run < 7 && ok; ++run) {
        for (const bool selecting : {true, false}) {
            int frames = 0;
            // Connected before the key goes out, so a frame drawn while the press is still being
            // handled counts too. The window as context has the handler run on the window's
            // thread, even when the signal comes from a render thread.
            const auto counting
                = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
            QElapsedTimer clock;
            clock.start();
            QTest::keyPress(window, selecting ? Qt::Key_A : Qt::Key_Escape,
                selecting ? Qt::ControlModifier : Qt::NoModifier);
            // Read before the checks below, so that their cost stays out of the update time.
            const double updated = msSince(clock);
            // Checked straight after the key call, with no waiting: a selection or bar that
            // changed only later would count as wrong. Clearing must also hide the bar.
            const bool right = selecting
                ? state->entries()->selectedCount() == rows && bar->isVisible()
                    && barText->property("text").toString().startsWith(allText)
                : state->entries()->selectedCount() == 0 && !bar->isVisible();
            // A wrong state skips the wait for a frame. The interval of 0 checks on each pass of
            // the loop, so the timer adds almost nothing to the drawn time.
            ok = right && spinUntil([&] { return frames > 0; }, 10000, 0);
            const double drawn = msSince(clock);
            QObject::disconnect(counting);
            // The release comes after both times are taken, so it isn't part of either.
            QTest::keyRelease(window, selecting ? Qt::Key_A : Qt::Key_Escape,
                selecting ? Qt::ControlModifier : Qt::NoModifier);
            (selecting ? selectMs : clearMs).push_back(updated);
            (selecting ? selectDrawnMs : clearDrawnMs).push_back(drawn);
            // The condition never holds, so this is a plain 50 ms pause with the event loop
            // running, which lets leftover work finish before the next press.
            spinUntil([] { return false; }, 50);
        }
    }
    std::printf("ok=%d rows=%d select_all_ms=%.2f select_all_drawn_ms=%.2f clear_ms=%.2f clear_drawn_ms=%.2f "
                "worst_select_all_drawn_ms=%.2f\n",
        ok ? 1 : 0, state->entries()->rowCount(), median(selectMs), median(selectDrawnMs), median(clearMs),
        median(clearDrawnMs), selectDrawnMs.empty() ? 0 : *std::max_element(selectDrawnMs.begin(), selectDrawnMs.end()));
    return ok ? 0 : 1;
}
