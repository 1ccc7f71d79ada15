// bench-walk: walks a store folder's tree as a folder download and "Boyutu
// hesapla" do, and prints the process's peak RSS growth while it runs (the
// listings' bytes received are the server's count: bench/serve_tree.py);
// with "plan", then builds a folder download's plan from the tree as the
// flow does and prints the growth with the plan too (plan_refused=1 when
// the plan refuses a tree of paths too long to keep).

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
    std::optional<StoreTree> tree = QCoro::waitFor(walk.run(folder));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 peakRssKib = procStatusKib("VmHWM");
    if (!tree) {
        std::fprintf(stderr, "walk failed: %s\n", qPrintable(walk.failure()));
        return 1;
    }

    // The plan a folder download makes of it, the flow's own way.
    const qsizetype folders = tree->folderCount();
    const qsizetype files = tree->fileCount();
    const qint64 bytes = tree->bytes();
    const qint64 held = tree->heldBytes();
    FolderPlan plan;
    plan.isUpload = false;
    bool refused = false;
    if (withPlan) {
        refused = !plan.addStoreTree(
            folder, std::make_shared<const StoreTree>(std::move(*tree)), [](const QString &) { return true; });
    }
    const qint64 planPeakRssKib = withPlan ? procStatusKib("VmHWM") : -1;

    std::printf("seconds=%.3f folders=%lld files=%lld bytes=%lld held_bytes=%lld idle_rss_kib=%lld peak_rss_kib=%lld "
                "plan_peak_rss_kib=%lld plan_refused=%d\n",
        seconds, static_cast<long long>(folders), static_cast<long long>(files), static_cast<long long>(bytes),
        static_cast<long long>(held), static_cast<long long>(idleRssKib), static_cast<long long>(peakRssKib),
        static_cast<long long>(planPeakRssKib), refused ? 1 : 0);
    return !withPlan || refused || plan.files.size() == files ? 0 : 1;
}
