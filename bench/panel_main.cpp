// bench-panel: the real window offscreen, transfers started through the
// screen's own flows so the transfers panel shows their progress, timed
// against the event loop's longest stall:
//   speed:  one download or upload, until its result message
//   cancel: a transfer cancelled from the panel once under way; the time
//           from the click until the connection is closed, the temporary
//           file is gone and the flow has said so
//   many:   several files dropped at once, until the summary message
//   job:    a folder job of many files in the panel (files driven by hand,
//           three moving at a time): the thread time of one progress tick
//           (its files read, the job's row and the delegates updated), with
//           the job's row closed and opened to its files, against a job of
//           20 files
// Prints key=value pairs.

#include "endpoint.h"
#include "file_dialog_service.h"
#include "file_manager_app.h"
#include "file_manager_screen_state.h"
#include "probes.h"
#include "transfer_control.h"
#include "transfer_job.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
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

// The choices a user would make, given on the command line.
class GivenChoices final : public FileDialogService
{
public:
    QString file;
    QString folder;
    QCoro::Task<DialogOutcome<PickedFile>> pickFile(QObject *) override
    {
        co_return DialogOutcome<PickedFile>::chosen({file, QFileInfo(file).fileName()});
    }
    QCoro::Task<DialogOutcome<QString>> pickFolder(QObject *) override
    {
        co_return DialogOutcome<QString>::chosen(folder);
    }
};

// What a cancelled transfer may have left: any file in the download's own
// (fresh) folder, or the store's temporary upload files under its root.
int leftovers(const QString &folder, bool storeTempsOnly)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (!storeTempsOnly || name.startsWith(QLatin1String(".upload-")))
            ++count;
    }
    return count;
}

int usage()
{
    std::fputs("usage: bench-panel speed|cancel download URL STORE_PATH SAVE_FOLDER\n"
               "       bench-panel speed|cancel upload URL STORE_FOLDER LOCAL_FILE [STORE_ROOT]\n"
               "       bench-panel many URL STORE_FOLDER LOCAL_FILE...\n"
               "       bench-panel job URL FILES\n",
        stderr);
    return 2;
}

// A job as its flow runs it: every file a waiting row, three moving at once,
// the next one started as one ends. Each step moves the bytes on.
class DrivenJob
{
public:
    static constexpr qint64 fileSize = 4 << 20;

    DrivenJob(TransferListModel *transfers, int count)
        : m_job(new TransferJob(true, QStringLiteral("Fotoğraflar")))
    {
        transfers->addJob(m_job);
        m_job->setTotals(count, count * fileSize);
        for (int i = 0; i < count; ++i)
            m_files << m_job->files()->add(true, QStringLiteral("IMG_%1.jpg").arg(i), QStringLiteral("/x"));
        m_job->setStage(TransferJob::Stage::Running);
        for (int i = 0; i < 3; ++i)
            start();
    }
    void step()
    {
        for (int i = m_next - 3; i < m_next; ++i) {
            if (i < 0 || i >= m_files.size())
                continue;
            TransferControl *file = m_files[i];
            const qint64 done = std::min(fileSize, file->bytesDone() + fileSize / 8);
            file->setBytes(done, fileSize);
            if (done == fileSize) {
                m_job->files()->setPhase(file, TransferListModel::Phase::Done);
                start();
            }
        }
    }

private:
    void start()
    {
        if (m_next < m_files.size())
            m_job->files()->setPhase(m_files[m_next], TransferListModel::Phase::Running);
        ++m_next;
    }

    TransferJob *m_job;
    QList<TransferControl *> m_files;
    int m_next = 0;
};

// Thread time of one tick, median of `ticks`, in microseconds; the window
// draws between ticks as it would.
double tickMicros(TransferListModel *transfers, DrivenJob &job, int ticks)
{
    QList<double> times;
    for (int i = 0; i < ticks; ++i) {
        job.step();
        const qint64 before = threadCpuNs();
        transfers->refresh();
        times << double(threadCpuNs() - before) / 1e3;
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int jobBench(QQuickWindow *window, TransferListModel *transfers, int count)
{
    constexpr int ticks = 200;
    double small = 0;
    {
        DrivenJob job(transfers, 20);
        spinUntil([] { return false; }, 300);
        small = tickMicros(transfers, job, ticks);
    }
    DrivenJob job(transfers, count);
    spinUntil([] { return false; }, 300);
    const double closed = tickMicros(transfers, job, ticks);
    QQuickItem *row = nullptr;
    QList<QQuickItem *> items{window->contentItem()};
    while (!items.isEmpty() && !row) {
        QQuickItem *item = items.takeFirst();
        if (item->objectName() == u"jobRow"
            && item->property("summaryText").toString().contains(QStringLiteral("/ %1 dosya").arg(count)))
            row = item;
        items += item->childItems();
    }
    if (!row)
        return 1;
    row->setProperty("open", true);
    spinUntil([] { return false; }, 300);
    const double open = tickMicros(transfers, job, ticks);
    std::printf("ok=1 job_files=%d tick_us_closed=%.1f tick_us_open=%.1f small_job_files=20 small_tick_us=%.1f\n",
        count, closed, open, small);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    const QString mode = args.value(1);
    const bool job = mode == u"job" && args.size() == 4;
    if (!job && (args.size() < 5 || (mode != u"speed" && mode != u"cancel" && mode != u"many")))
        return usage();
    const bool many = mode == u"many";
    const bool download = !many && args.value(2) == u"download";
    const QString url = many || job ? args[2] : args.value(3);
    const QString storeArg = many ? args[3] : args.value(4);
    EndpointTesting::overrideEndpointUrl(QUrl(url));

    auto choices = std::make_unique<GivenChoices>();
    GivenChoices *given = choices.get();
    FileDialogService::setInstance(std::move(choices));

    const FileManagerApp app;
    QQmlApplicationEngine engine;
    if (!app.show(engine))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    auto *state = window ? window->findChild<FileManagerScreenState *>() : nullptr;
    if (!state)
        return 1;
    TransferListModel *transfers = state->transfers();
    if (job) {
        spinUntil([&] { return !state->isLoading(); }, 10000);
        return jobBench(window, transfers, args[3].toInt());
    }
    QStringList messages;
    QObject::connect(state, &FileManagerScreenState::statusMessage, [&](const QString &text) { messages << text; });
    spinUntil([&] { return !state->isLoading(); }, 10000);
    if (!download) {
        state->enterFolder(storeArg); // uploads go into the folder on show
        spinUntil([&] { return !state->isLoading(); }, 10000);
    }
    const int messagesBefore = int(messages.size());
    auto finished = [&](int count) { return messages.size() >= messagesBefore + count; };

    TickGapMeter gaps;
    QElapsedTimer clock;
    qint64 bytes = 0;
    int panelRowsSeen = 0;
    auto watchPanel = [&] { panelRowsSeen = std::max(panelRowsSeen, transfers->count()); };
    QTimer panelWatch;
    QObject::connect(&panelWatch, &QTimer::timeout, watchPanel);
    panelWatch.start(50);
    gaps.start();
    clock.start();
    if (many) {
        QList<QUrl> urls;
        for (qsizetype i = 4; i < args.size(); ++i) {
            urls << QUrl::fromLocalFile(args[i]);
            bytes += QFileInfo(args[i]).size();
        }
        state->uploadDropped(urls);
        spinUntil([&] { return finished(2); }, 3600 * 1000, 5);
    } else if (download) {
        given->folder = args[5];
        state->downloadFile(args[4], QFileInfo(args[4]).fileName());
    } else {
        given->file = args[5];
        bytes = QFileInfo(args[5]).size();
        state->uploadFile();
    }

    double cancelMs = -1;
    double cancelledAtFraction = -1;
    if (!many && mode == u"cancel") {
        // Under way: a tenth of the file has moved.
        spinUntil(
            [&] {
                return transfers->count() > 0
                    && transfers->data(transfers->index(0), TransferListModel::FractionRole).toDouble() >= 0.1;
            },
            600 * 1000, 5);
        const QString watched = download ? args[5] : args.value(6);
        cancelledAtFraction = transfers->data(transfers->index(0), TransferListModel::FractionRole).toDouble();
        QElapsedTimer cancelClock;
        cancelClock.start();
        transfers->cancel(0); // what the row's cancel button calls
        spinUntil(
            [&] { return finished(2) && !transfers->busy() && leftovers(watched, !download) == 0; }, 60 * 1000, 0);
        cancelMs = double(cancelClock.nsecsElapsed()) / 1e6;
    } else if (!many) {
        spinUntil([&] { return finished(2); }, 3600 * 1000, 5);
        if (download)
            bytes = QFileInfo(args[5] + u'/' + QFileInfo(args[4]).fileName()).size();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double longestGapMs = gaps.stopMs();
    watchPanel();

    const QString result = messages.value(messagesBefore + 1);
    const bool ok = mode == u"cancel" ? result.endsWith(u"iptal edildi.") && cancelMs >= 0
        : many                        ? result == QString::number(args.size() - 4) + u" dosya yüklendi."_qs
                                      : !result.contains(u"başarısız") && !result.contains(u"yüklenemedi");
    std::printf("ok=%d bytes=%lld seconds=%.4f mbps=%.1f max_gap_ms=%.2f max_gap_cpu_ms=%.2f panel_rows=%d "
                "cancel_ms=%.2f cancelled_at=%.3f\n",
        ok ? 1 : 0, static_cast<long long>(bytes), seconds, double(bytes) / 1e6 / seconds, longestGapMs,
        gaps.longestGapCpuMs(), panelRowsSeen, cancelMs, cancelledAtFraction);
    if (!ok)
        std::fprintf(stderr, "messages: %s\n", qPrintable(messages.join(u" | ")));
    return ok ? 0 : 1;
}
