// bench-preview: "make DIR" writes a ~10 MB PNG (noise, so it stays big)
// and a 1 MB text into DIR. "run URL FOLDER" opens the real window on that
// store folder, then for each of the two files presses Space on its row
// several times and times each press until the first frame with the
// preview's content is drawn; it also prints the peak memory growth of a
// preview against the file's size.

#include "endpoint.h"
#include "file_manager_app.h"
#include "file_manager_screen_state.h"
#include "probes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Has two separate modes that share nothing but the files: one writes the test files, the other
// measures previews of them in the app's window. A run finds the screen state through the item
// tree, waits for focus and for the folder's rows, then moves the current row with keys and opens
// and closes the preview. Each press is timed by two conditions in sequence: the preview reaches
// the wanted phase, and a frame is swapped after that. The first failed press stops further
// measuring, and its result carries through to the exit code.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// Searches depth first through the visual children, testing an item before its descendants, and
// returns the first match. A null start gives null.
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

// Takes a copy, so the caller's order of runs survives the sorting. With five values it returns
// index 2; no values give 0, and an even count gives the upper of the two middle ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int make(const QString &dir)
{
    // 1850 x 1850 pixels of 3 bytes make 10,267,500 bytes, and random bytes hardly compress, so
    // the PNG ends up about as large.
    QImage image(1850, 1850, QImage::Format_RGB888);
    auto *random = QRandomGenerator::global();
    // The fill counts 32-bit words: 1850 * 3 / 4 is 1387, or 5548 of the row's 5550 bytes, so it
    // never runs past the row.
    for (int y = 0; y < image.height(); ++y)
        random->fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.width() * 3 / 4);
    if (!image.save(dir + QStringLiteral("/foto.png"), "PNG"))
        return 1;
    QFile text(dir + QStringLiteral("/metin.txt"));
    if (!text.open(QIODevice::WriteOnly))
        return 1;
    QByteArray line = "Bir satır metin, önizleme için: 0123456789 abcdefghijklmnopqrstuvwxyz çğıöşü\n";
    QByteArray body;
    while (body.size() < 1024 * 1024)
        body += line;
    // The loop overshoots by less than one line; cutting back gives exactly 1,048,576 bytes, and
    // the last line may end midway.
    body.truncate(1024 * 1024);
    text.write(body);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Decided on the raw arguments, before any application object exists, because a process can
    // hold only one at a time and the two modes need different kinds.
    if (argc == 3 && qstrcmp(argv[1], "make") == 0) {
        QCoreApplication application(argc, argv); // no window needed to write the files
        return make(application.arguments().at(2));
    }
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 4 || args[1] != QLatin1String("run")) {
        std::fputs("usage: bench-preview make DIR | bench-preview run URL FOLDER\n", stderr);
        return 2;
    }
    EndpointTesting::overrideEndpointUrl(QUrl(args[2]));
    const QString folder = args[3];

    const FileManagerApp app;
    QQmlApplicationEngine engine;
    if (!app.show(engine))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    QQuickItem *screen = window ? findItem(window->contentItem(), QStringLiteral("fileManagerScreen")) : nullptr;
    auto *state = screen ? screen->property("screenState").value<FileManagerScreenState *>() : nullptr;
    if (!state)
        return 1;
    FilePreview *preview = state->preview();
    window->requestActivate();
    if (!spinUntil([&] { return !state->isLoading() && QGuiApplication::focusWindow() == window; }, 30000))
        return 1;
    state->enterFolder(folder);
    // Expects exactly two rows, so a folder holding anything besides the two files fails here
    // after the timeout.
    if (!spinUntil([&] { return !state->isLoading() && state->entries()->rowCount() == 2; }, 30000))
        return 1;
    spinUntil([] { return false; }, 200); // the rows drawn

    bool ok = true;
    for (const QString &name : {QStringLiteral("foto.png"), QStringLiteral("metin.txt")}) {
        const bool isImage = name.endsWith(QLatin1String(".png"));
        const FilePreview::Phase wanted = isImage ? FilePreview::Image : FilePreview::Text;
        // The row is looked up by name because the number of Down presses below depends on where
        // the list has placed the file.
        int row = -1;
        for (int r = 0; r < state->entries()->rowCount(); ++r) {
            if (state->entries()->entry(r).name == name)
                row = r;
        }
        if (row < 0)
            return 1;
        const qint64 size = state->entries()->entry(row).size;
        // Home sets a known starting point, so the row index equals the number of Down presses:
        // row 1 takes one.
        QTest::keyClick(window, Qt::Key_Home);
        for (int r = 0; r < row; ++r)
            QTest::keyClick(window, Qt::Key_Down);
        std::vector<double> firstFrameMs;
        qint64 worstGrowthKib = 0;
        // After a failure no more runs start, for the second file either; its line is then printed
        // with ok=0 and zero times.
        for (int run = 0; run < 5 && ok; ++run) {
            spinUntil([] { return false; }, 300); // what the last one left is freed
            const qint64 before = procStatusKib("VmRSS");
            resetPeakRss();
            bool shown = false;
            int framesAfter = 0;
            // Frames swapped before the content is set aren't counted, or an earlier frame would
            // end the timing too soon. The handler refers to this run's locals, so it is
            // disconnected before they go out of scope.
            const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                if (shown)
                    ++framesAfter;
            });
            QElapsedTimer clock;
            clock.start();
            QTest::keyClick(window, Qt::Key_Space);
            // The content is set on the event loop; the frame drawn after it shows it.
            ok = spinUntil(
                [&] {
                    if (!shown && preview->phase() == wanted) {
                        shown = true;
                        // Asks for a frame explicitly, so that one follows the phase change even
                        // if nothing else in the scene calls for a redraw.
                        window->update();
                    }
                    return framesAfter > 0;
                },
                30000, 0);
            firstFrameMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            QObject::disconnect(counting);
            // Peak minus the level just before the press; the largest of the runs is kept, while
            // the printed time is a median.
            worstGrowthKib = std::max(worstGrowthKib, procStatusKib("VmHWM") - before);
            QTest::keyClick(window, Qt::Key_Escape);
            // The preview has to be closed before the next run, or the next press would find the
            // wanted phase already set.
            ok = ok && spinUntil([&] { return !preview->isOpen(); }, 5000);
        }
        std::printf("%s_ok=%d %s_bytes=%lld %s_first_frame_ms=%.1f %s_worst_first_frame_ms=%.1f %s_peak_growth_kib=%lld\n",
            isImage ? "image" : "text", ok ? 1 : 0, isImage ? "image" : "text", (long long)size,
            isImage ? "image" : "text", median(firstFrameMs), isImage ? "image" : "text",
            firstFrameMs.empty() ? 0 : *std::max_element(firstFrameMs.begin(), firstFrameMs.end()),
            isImage ? "image" : "text", (long long)worstGrowthKib);
    }
    return ok ? 0 : 1;
}
