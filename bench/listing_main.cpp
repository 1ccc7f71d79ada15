// bench-listing: opens the real window offscreen, enters a big folder and
// times the request until its rows are in the view, keeping the event loop's
// longest stall meanwhile; then scrolls through the list and counts the row
// items that exist, to show that the list builds only the rows on show.

#include "endpoint.h"
#include "file_manager_app.h"
#include "file_manager_screen_state.h"
#include "probes.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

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

// Row items the list holds, shown or pooled for reuse.
int rowItems(QQuickItem *list, bool visibleOnly)
{
    auto *content = list->property("contentItem").value<QQuickItem *>();
    int count = 0;
    const QList<QQuickItem *> children = content ? content->childItems() : QList<QQuickItem *>();
    for (QQuickItem *child : children) {
        if (child->objectName() == QLatin1String("entryRow") && (!visibleOnly || child->isVisible()))
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 4) {
        std::fputs("usage: bench-listing URL FOLDER ROWS\n", stderr);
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
    QQuickItem *list = screen ? findItem(screen, QStringLiteral("entryList")) : nullptr;
    auto *state = screen ? screen->property("screenState").value<FileManagerScreenState *>() : nullptr;
    if (!list || !state)
        return 1;
    // The first showing loads the root; the measurement starts after it.
    if (!spinUntil([&] { return !state->isLoading() && rowItems(list, true) > 0; }, 30000))
        return 1;

    // Memory from here on is the listing's: its answer, its rows, the view's.
    resetPeakRss();
    const qint64 idleRssKib = procStatusKib("VmRSS");
    TickGapMeter gaps;
    QElapsedTimer clock;
    gaps.start();
    clock.start();
    state->enterFolder(folder);
    const bool ready = spinUntil(
        [&] {
            return !state->isLoading() && list->property("count").toInt() == rows
                && state->entries()->rowCount() == rows && rowItems(list, true) > 0;
        },
        120000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double longestGapMs = gaps.stopMs();
    const qint64 peakRssKib = procStatusKib("VmHWM");

    // Visits 100 places spread over the whole list, moving a screen and a
    // half at each, and keeps the most row items alive at once.
    int mostRowItems = rowItems(list, false);
    gaps.start();
    for (int i = 0; ready && i < 100; ++i) {
        const qreal end = list->property("contentHeight").toReal() - list->height();
        for (const qreal y : {end * i / 99, std::min(end, end * i / 99 + list->height() * 1.5)}) {
            list->setProperty("contentY", y);
            spinUntil([] { return false; }, 10);
            mostRowItems = std::max(mostRowItems, rowItems(list, false));
        }
    }
    const double scrollGapMs = gaps.stopMs();

    std::printf("ok=%d rows=%d seconds=%.4f max_gap_ms=%.2f row_items_max=%d scroll_max_gap_ms=%.2f idle_rss_kib=%lld "
                "peak_rss_kib=%lld\n",
        ready ? 1 : 0, state->entries()->rowCount(), seconds, longestGapMs, mostRowItems, scrollGapMs,
        static_cast<long long>(idleRssKib), static_cast<long long>(peakRssKib));
    return ready ? 0 : 1;
}
