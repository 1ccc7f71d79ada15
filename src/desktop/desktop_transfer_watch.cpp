/*
 * Turns the list's signals into calls on a DesktopProgress. busyChanged opens and closes a run,
 * showProgress draws only within one, and rowEnded merely remembers a failure, which has to happen
 * before the list goes idle because the end of the run is where it is read. The class at the end
 * of the file passes those calls to the taskbar and the sleep lock.
 */
#include "desktop_transfer_watch.h"

#include "sleep_inhibitor.h"
#include "taskbar_progress.h"

#include <cmath>

DesktopTransferWatch::DesktopTransferWatch(
    TransferListModel *transfers, std::unique_ptr<DesktopProgress> desktop, QObject *parent)
    : QObject(parent)
    , m_transfers(transfers)
    , m_desktop(std::move(desktop))
{
    connect(transfers, &TransferListModel::busyChanged, this, &DesktopTransferWatch::busyChanged);
    connect(transfers, &TransferListModel::refreshed, this, &DesktopTransferWatch::showProgress);
    connect(transfers, &TransferListModel::rowEnded, this, &DesktopTransferWatch::rowEnded);
    connect(transfers, &TransferListModel::countChanged, this, &DesktopTransferWatch::rowsChanged);
    // A list already busy sent its signal before the connection, so the run is opened by hand.
    if (transfers->busy())
        busyChanged();
}

DesktopTransferWatch::~DesktopTransferWatch()
{
    // Running means inhibitSleep has had no matching allowSleep yet, also when the list was
    // destroyed in mid-run.
    if (m_running)
        m_desktop->allowSleep();
}

void DesktopTransferWatch::busyChanged()
{
    // A signal without a real change stops here, which keeps inhibitSleep and allowSleep strictly
    // paired.
    if (!m_transfers || m_transfers->busy() == m_running)
        return;
    m_running = m_transfers->busy();
    if (m_running) {
        m_failed = false; // a new run: an old failure is no longer the news
        m_desktop->inhibitSleep();
        // No fraction rounds to -1 in a run from 0 to 1, so the first progress is drawn even at 0.
        m_shownPermille = -1;
        showProgress();
        return;
    }
    m_desktop->allowSleep();
    if (m_failed)
        m_desktop->setFailed();
    else
        m_desktop->clear();
}

void DesktopTransferWatch::showProgress()
{
    if (!m_running || !m_transfers)
        return;
    // 0.1231 and 0.1234 both round to 123 and draw once; 0.1236 gives 124 and is drawn as 0.124.
    const int permille = int(std::lround(m_transfers->overallFraction() * 1000.0));
    if (permille == m_shownPermille)
        return;
    m_shownPermille = permille;
    m_desktop->setRunning(permille / 1000.0);
}

void DesktopTransferWatch::rowEnded(TransferListModel::Phase phase)
{
    if (phase == TransferListModel::Phase::Failed)
        m_failed = true; // shown when the run ends (the list goes idle next if this was the last)
}

void DesktopTransferWatch::rowsChanged()
{
    if (!m_failed || !m_transfers || m_transfers->failedCount() > 0)
        return;
    m_failed = false;
    // During a run the button shows progress, so only the memory of the failure goes.
    if (!m_running)
        m_desktop->clear();
}

namespace {
// Owns both system parts, so destroying it also ends them; whether the taskbar took a call is not
// passed on.
class SystemDesktopProgress final : public DesktopProgress
{
public:
    explicit SystemDesktopProgress(QWindow *window)
        : m_taskbar(window)
    { }

    void setRunning(double fraction) override { m_taskbar.setRunning(fraction); }
    void setFailed() override { m_taskbar.setFailed(); }
    void clear() override { m_taskbar.clear(); }
    void inhibitSleep() override { m_sleep.inhibit(); }
    void allowSleep() override { m_sleep.release(); }

private:
    TaskbarProgress m_taskbar;
    SleepInhibitor m_sleep;
};
} // namespace

std::unique_ptr<DesktopProgress> systemDesktopProgress(QWindow *window)
{
    return std::make_unique<SystemDesktopProgress>(window);
}
