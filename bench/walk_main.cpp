// bench-walk: walks a store folder's tree as a folder download and "Boyutu
// hesapla" do, and prints the process's peak RSS growth while it runs (the
// listings' bytes received are the server's count: bench/serve_tree.py);
// with "plan", then builds a folder download's plan from the tree as the
// flow does and prints the growth with the plan too (a deep tree's plan
// takes gigabytes: its paths are whole for each file).

#include "api_service.h"
#include "endpoint.h"
#include "folder_plan.h"
#include "probes.h"
#include "store_walk.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != QLatin1String("plan"))) {
        std::fputs("usage: bench-walk URL FOLDER [plan]\n", stderr);
        return 2;
    }
    const bool withPlan = args.size() == 4;
    EndpointTesting::overrideEndpointUrl(QUrl(args[1]));
    const QString folder = args[2];

    // One listing first: what the network stack sets up once is not the walk's.
    if (!QCoro::waitFor(ApiService::listFiles(QString())))
        return 1;
    resetPeakRss();
    const qint64 idleRssKib = procStatusKib("VmRSS");

    QElapsedTimer timer;
    timer.start();
    StoreWalk walk;
    const std::optional<StoreTree> tree = QCoro::waitFor(walk.run(folder));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 peakRssKib = procStatusKib("VmHWM");
    if (!tree) {
        std::fprintf(stderr, "walk failed: %s\n", qPrintable(walk.failure()));
        return 1;
    }

    // The plan a folder download makes of it: a relative path and a store path a file.
    FolderPlan plan;
    plan.isUpload = false;
    if (withPlan) {
        for (qsizetype i = 0; i < tree->folderCount(); ++i)
            plan.folders.append({folder + QLatin1Char('/') + tree->folder(i).relative, false});
        for (qsizetype i = 0; i < tree->fileCount(); ++i) {
            const StoreTree::Item item = tree->file(i);
            plan.files.append({item.entry.path, folder + QLatin1Char('/') + item.relative, item.entry.size, false, {}});
        }
    }
    const qint64 planPeakRssKib = withPlan ? procStatusKib("VmHWM") : -1;

    std::printf("seconds=%.3f folders=%lld files=%lld bytes=%lld held_bytes=%lld idle_rss_kib=%lld peak_rss_kib=%lld "
                "plan_peak_rss_kib=%lld\n",
        seconds, static_cast<long long>(tree->folderCount()), static_cast<long long>(tree->fileCount()),
        static_cast<long long>(tree->bytes()), static_cast<long long>(tree->heldBytes()),
        static_cast<long long>(idleRssKib), static_cast<long long>(peakRssKib),
        static_cast<long long>(planPeakRssKib));
    return !withPlan || plan.files.size() == tree->fileCount() ? 0 : 1;
}
