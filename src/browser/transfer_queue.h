#pragma once

#include "api_service.h"
#include "picked_file.h"
#include "transfer_list_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

class TransferControl;

enum class TransferOutcome { Done, Failed, Cancelled };

/// Runs the screen's uploads and downloads through ApiService, each with a
/// row in the transfers list. At most three uploads run at once; the others
/// wait their turn in the order started, and may be cancelled while waiting.
/// Downloads start at once.
class TransferQueue final : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxUploads = 3;

    explicit TransferQueue(QObject *parent = nullptr);

    TransferListModel *model() { return &m_model; }

    /// Uploads `file` into the folder `storePath`; `announceEnd` as for
    /// TransferListModel::add().
    QCoro::Task<TransferOutcome> upload(QString storePath, PickedFile file, bool announceEnd = false);
    /// Downloads the stored file `path` into `target`, replacing only what
    /// `replace` allows; `askAgain` decides when the name is taken meanwhile.
    QCoro::Task<TransferOutcome> download(
        QString path, SaveTarget target, ReplaceRule replace, ApiService::AskReplace askAgain);

    /// The same on `row`, a row the caller added to `model` (a job's list of
    /// files); a row that has ended may run again. Uploads still wait for
    /// one of the three places.
    QCoro::Task<TransferOutcome> upload(QString storePath, PickedFile file, TransferListModel *model, TransferControl *row);
    QCoro::Task<TransferOutcome> download(QString path, SaveTarget target, ReplaceRule replace,
        ApiService::AskReplace askAgain, TransferListModel *model, TransferControl *row);

private:
    class Ticket;

    /// Waits until `control` may start (a place among the running uploads is
    /// then its own); false when it was cancelled first.
    QCoro::Task<bool> waitForUploadTurn(TransferControl *control);
    /// Gives free places to the uploads waiting longest.
    void startWaiting();

    TransferListModel m_model;
    QList<Ticket *> m_waiting; // owned by the waiting flows
    int m_runningUploads = 0;
};
