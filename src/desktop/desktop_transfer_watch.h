#pragma once

#include "desktop_progress.h"
#include "transfer_list_model.h"

#include <QObject>
#include <QPointer>

#include <memory>

/// Shows the transfers list on the desktop: while anything runs the sleep
/// lock is held and the overall progress is drawn (at the list's refresh
/// pace, and only when it moves by a tenth of a percent); when the last one
/// ends the lock goes, and the taskbar shows an error if a transfer or job of
/// that run failed, else nothing. The error stays until the next transfer
/// starts or every failed row has left the list (dismissed, or gone after
/// its linger).
class DesktopTransferWatch final : public QObject
{
    Q_OBJECT
public:
    DesktopTransferWatch(TransferListModel *transfers, std::unique_ptr<DesktopProgress> desktop, QObject *parent = nullptr);
    ~DesktopTransferWatch() override;

private:
    void busyChanged();
    void showProgress();
    void rowEnded(TransferListModel::Phase phase);
    void rowsChanged();

    QPointer<TransferListModel> m_transfers;
    std::unique_ptr<DesktopProgress> m_desktop;
    bool m_running = false;
    bool m_failed = false;
    int m_shownPermille = -1;
};

/// The real desktop: the window's taskbar button and the system's sleep lock.
std::unique_ptr<DesktopProgress> systemDesktopProgress(class QWindow *window);
