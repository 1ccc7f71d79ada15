// bench-transfer: one download or upload through ApiService in this process,
// printing its speed, its peak memory growth and the event loop's longest
// stall as key=value pairs. One transfer per process keeps VmHWM its own.

#include "api_service.h"
#include "endpoint.h"
#include "probes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: bench-transfer download URL STORE_PATH SAVE_PATH\n"
               "       bench-transfer upload URL STORE_FOLDER LOCAL_FILE\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    // The count of five includes the program name. Past this check, anything that is not a
    // download is an upload.
    if (args.size() != 5 || (args[1] != QLatin1String("download") && args[1] != QLatin1String("upload")))
        return usage();
    const bool download = args[1] == QLatin1String("download");
    EndpointTesting::overrideEndpointUrl(QUrl(args[2]));

    const PickedFile picked{args[4], QFileInfo(args[4]).fileName()};
    TickGapMeter gaps;
    // The baseline is taken before the peak is reset and before either meter starts, so the growth
    // printed is measured from the state just ahead of the transfer.
    const qint64 rssBefore = procStatusKib("VmRSS");
    const bool peakReset = resetPeakRss();
    QElapsedTimer clock;
    gaps.start();
    clock.start();
    const bool ok = download ? QCoro::waitFor(ApiService::downloadFile(args[3], args[4]))
                             : QCoro::waitFor(ApiService::uploadFile(args[3], picked));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Stored here rather than called inside the printf, where argument order is unspecified and
    // longestGapCpuMs could be read before the meter stops.
    const double longestGapMs = gaps.stopMs();
    const qint64 peak = procStatusKib("VmHWM");

    // The last argument is the local file both ways, saved by a download or read by an upload. A
    // missing file counts as 0 bytes.
    const qint64 bytes = QFileInfo(args[4]).size();
    // mbps is megabytes, not megabits: 50000000 bytes in 2 seconds give 25.0.
    std::printf("ok=%d bytes=%lld seconds=%.4f mbps=%.1f rss_before_kib=%lld peak_kib=%lld growth_kib=%lld "
                "peak_reset=%d max_gap_ms=%.2f max_gap_cpu_ms=%.2f\n",
        ok ? 1 : 0, static_cast<long long>(bytes), seconds, double(bytes) / 1e6 / seconds,
        static_cast<long long>(rssBefore), static_cast<long long>(peak), static_cast<long long>(peak - rssBefore),
        peakReset ? 1 : 0, longestGapMs, gaps.longestGapCpuMs());
    return ok ? 0 : 1;
}
