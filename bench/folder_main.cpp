// bench-folder: the real window offscreen, a folder moved through the
// screen's own flows as a person would start it, timed against the event
// loop's longest stall and the process's memory:
//   upload:   a local folder dropped onto the window, into a store folder
//   download: a store folder selected and downloaded into a local folder
// Every question is answered yes. Prints key=value pairs.

#include "endpoint.h"
#include "file_dialog_service.h"
#include "file_manager_app.h"
#include "file_manager_screen_state.h"
#include "prompt_request.h"
#include "probes.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Drives one whole transfer from the command line: the endpoint and the folder picker are replaced
// first, the window is opened, the store folder is entered, and only then do the clock, the gap
// meter and the memory baseline start. The transfer's end and its outcome are both read from the
// status messages the screen state emits, so the connection collecting them is made before the
// first wait. Waiting is done by spinning the event loop in place, which keeps the window and the
// transfer running meanwhile.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

namespace {

// Stands in for the folder picker and answers at once with a path set beforehand, so no dialog
// waits for a person. Picking a file counts as cancelled, since neither mode takes one.
class GivenFolder final : public FileDialogService
{
public:
    QString folder;
    QCoro::Task<DialogOutcome<PickedFile>> pickFile(QObject *) override
    {
        co_return DialogOutcome<PickedFile>::cancelled();
    }
    QCoro::Task<DialogOutcome<QString>> pickFolder(QObject *) override
    {
        co_return DialogOutcome<QString>::chosen(folder);
    }
};

int usage()
{
    std::fputs("usage: bench-folder upload URL STORE_FOLDER LOCAL_FOLDER\n"
               "       bench-folder download URL STORE_FOLDER NAME LOCAL_FOLDER\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    // Taken from the application rather than argv, so options Qt consumes itself, such as
    // -platform, don't upset the size checks below.
    const QStringList args = application.arguments();
    const QString mode = args.value(1);
    const bool upload = mode == u"upload";
    if (!(upload && args.size() == 5) && !(mode == u"download" && args.size() == 6))
        return usage();
    EndpointTesting::overrideEndpointUrl(QUrl(args[2]));
    auto dialogs = std::make_unique<GivenFolder>();
    // Only a download has a sixth argument; for an upload value(5) yields an empty string instead
    // of reading past the end.
    dialogs->folder = args.value(5);
    FileDialogService::setInstance(std::move(dialogs));

    const FileManagerApp app;
    QQmlApplicationEngine engine;
    if (!app.show(engine))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    auto *state = window ? window->findChild<FileManagerScreenState *>() : nullptr;
    if (!state)
        return 1;
    QStringList messages;
    QObject::connect(state, &FileManagerScreenState::statusMessage, [&](const QString &text) { messages << text; });
    // The plan's question, answered as soon as the dialog shows it.
    QObject::connect(state, &FileManagerScreenState::promptRequested, [](PromptRequest *request) {
        // Queued, so the answer is given on a later turn of the loop, after the signal's emission
        // has returned. With the request as context, the call is dropped if the request is
        // destroyed first.
        QMetaObject::invokeMethod(request, [request] { request->finish(true); }, Qt::QueuedConnection);
    });
    spinUntil([&] { return !state->isLoading(); }, 10000);
    state->enterFolder(args[3]);
    spinUntil([&] { return !state->isLoading(); }, 10000);

    const QString summaryEnd = upload ? QStringLiteral(" dosya yüklendi.") : QStringLiteral(" dosya indirildi.");
    // Finds the first message that reports success or failure. An empty result means the transfer
    // is still running.
    auto summary = [&] {
        for (const QString &text : std::as_const(messages)) {
            if (text.endsWith(summaryEnd) || text.contains(upload ? u"yüklenemedi" : u"indirilemedi"))
                return text;
        }
        return QString();
    };

    // The peak is reset before the baseline is read, so VmHWM minus rssBefore is the growth during
    // the transfer.
    resetPeakRss();
    const qint64 rssBefore = procStatusKib("VmRSS");
    TickGapMeter gaps;
    QElapsedTimer clock;
    gaps.start();
    clock.start();
    if (upload) {
        state->uploadDropped({QUrl::fromLocalFile(args[4])});
    } else {
        EntryListModel *rows = state->entries();
        int row = -1;
        for (int i = 0; i < rows->rowCount() && row < 0; ++i) {
            if (rows->index(i).data(EntryListModel::NameRole).toString() == args[4])
                row = i;
        }
        if (row < 0)
            return 1;
        rows->toggle(row); // as a Ctrl+click
        state->actOnSelection(RowActions::Download);
    }
    const bool ended = spinUntil([&] { return !summary().isEmpty(); }, 3600 * 1000, 5);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double longestGapMs = gaps.stopMs();
    const qint64 peak = procStatusKib("VmHWM");

    // A failure message ends the wait as well, so having ended isn't enough to count as ok.
    const bool ok = ended && !summary().contains(upload ? u"yüklenemedi" : u"indirilemedi");
    // stopMs() has already run here, and it notes the last gap; the CPU figure read before it
    // could belong to a shorter one.
    std::printf("ok=%d seconds=%.4f max_gap_ms=%.2f max_gap_cpu_ms=%.2f growth_kib=%lld\n", ok ? 1 : 0, seconds,
        longestGapMs, gaps.longestGapCpuMs(), static_cast<long long>(peak - rssBefore));
    if (!ok)
        std::fprintf(stderr, "messages: %s\n", qPrintable(messages.join(u" | ")));
    return ok ? 0 : 1;
}
