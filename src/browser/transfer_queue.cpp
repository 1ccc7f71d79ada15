/*
 * Runs each transfer as a coroutine that keeps its row's phase in step with the result from
 * ApiService. An upload first gets a place from waitForUploadTurn(), at once or after parking on a
 * Ticket in m_waiting; when it ends it gives the place back and startWaiting() wakes the next.
 * m_runningUploads counts the places taken, so each grant needs one matching decrement. Downloads
 * touch neither the count nor the waiting list.
 */
#include "transfer_queue.h"

#include "api_service.h"
#include "transfer_control.h"

#include <QCoroSignal>

namespace {
TransferListModel::Phase phaseOf(TransferOutcome outcome)
{
    switch (outcome) {
    case TransferOutcome::Done:
        return TransferListModel::Phase::Done;
    case TransferOutcome::Failed:
        return TransferListModel::Phase::Failed;
    case TransferOutcome::Cancelled:
        break;
    }
    return TransferListModel::Phase::Cancelled;
}
} // namespace

TransferQueue::TransferQueue(QObject *parent)
    : QObject(parent)
    , m_model(this)
{ }

// One waiting upload's turn. Its signal fires exactly once, whether the
// turn came or the upload was cancelled first: an awaited signal that fired
// twice would resume a flow that has moved on.
class TransferQueue::Ticket final : public QObject
{
    Q_OBJECT
public:
    explicit Ticket(TransferControl *control)
        : control(control)
    {
        // A cancel fires the signal with granted still false, which tells the woken flow that it
        // holds no place.
        connect(control, &TransferControl::cancelRequested, this, &Ticket::release);
    }
    void release()
    {
        if (released)
            return;
        released = true;
        Q_EMIT go();
    }

    QPointer<TransferControl> control;
    bool released = false;
    bool granted = false; ///< a running place was given to it

Q_SIGNALS:
    void go();
};

QCoro::Task<bool> TransferQueue::waitForUploadTurn(TransferControl *control)
{
    // While others wait, a newcomer queues behind them even if a place is free, so it can't
    // overtake. Of five uploads started together, three take places here and two get tickets; when
    // one ends, the count drops to 2 and startWaiting() brings it back to 3.
    if (m_waiting.isEmpty() && m_runningUploads < maxUploads) {
        ++m_runningUploads;
        co_return true;
    }
    QPointer<TransferQueue> self(this);
    const std::unique_ptr<Ticket> ticket(new Ticket(control));
    m_waiting.append(ticket.get());
    co_await qCoro(ticket.get(), &Ticket::go);
    if (!self)
        co_return false;
    // A cancelled ticket can still be queued and must leave before this flow deletes it; a granted
    // one was already taken out by startWaiting().
    m_waiting.removeAll(ticket.get());
    if (ticket->control && !ticket->control->isCancelled())
        co_return ticket->granted;
    if (ticket->granted) { // cancelled just after its turn came: the place goes on
        --m_runningUploads;
        startWaiting();
    }
    co_return false;
}

void TransferQueue::startWaiting()
{
    while (m_runningUploads < maxUploads && !m_waiting.isEmpty()) {
        Ticket *next = m_waiting.takeFirst();
        if (next->released)
            continue; // cancelled while waiting; its flow removes it
        // Set before release(), as the signal may resume the flow, which reads granted and relies
        // on the count.
        next->granted = true;
        ++m_runningUploads;
        next->release();
    }
}

QCoro::Task<TransferOutcome> TransferQueue::upload(QString storePath, PickedFile file, bool announceEnd)
{
    TransferControl *row = m_model.add(true, file.name, file.path, announceEnd);
    return upload(std::move(storePath), std::move(file), &m_model, row);
}

QCoro::Task<TransferOutcome> TransferQueue::upload(
    QString storePath, PickedFile file, TransferListModel *model, TransferControl *row)
{
    QPointer<TransferQueue> self(this);
    QPointer<TransferListModel> rows(model);
    QPointer<TransferControl> control(row);
    model->setPhase(row, TransferListModel::Phase::Waiting);
    if (!co_await waitForUploadTurn(control)) {
        if (rows && control)
            rows->setPhase(control, TransferListModel::Phase::Cancelled);
        co_return TransferOutcome::Cancelled;
    }
    if (rows)
        rows->setPhase(control, TransferListModel::Phase::Running);
    const bool uploaded = co_await ApiService::uploadFile(storePath, file, control);
    // A false result doesn't tell a cancel from a failure, so the control decides; with the
    // control gone it counts as Failed.
    const TransferOutcome outcome = uploaded ? TransferOutcome::Done
        : control && control->isCancelled()  ? TransferOutcome::Cancelled
                                             : TransferOutcome::Failed;
    if (!self)
        co_return outcome;
    --m_runningUploads;
    if (rows && control)
        rows->setPhase(control, phaseOf(outcome));
    // Must follow the decrement: with the count still at 3 the loop would wake no one.
    startWaiting();
    co_return outcome;
}

QCoro::Task<TransferOutcome> TransferQueue::download(
    QString path, SaveTarget target, ReplaceRule replace, ApiService::AskReplace askAgain)
{
    TransferControl *row = m_model.add(false, target.name(), target.path());
    return download(std::move(path), std::move(target), replace, std::move(askAgain), &m_model, row);
}

QCoro::Task<TransferOutcome> TransferQueue::download(QString path, SaveTarget target, ReplaceRule replace,
    ApiService::AskReplace askAgain, TransferListModel *model, TransferControl *row)
{
    // The queue itself needs no guard here: after the await only locals and guarded pointers are
    // used.
    QPointer<TransferListModel> rows(model);
    QPointer<TransferControl> control(row);
    model->setPhase(control, TransferListModel::Phase::Running);
    const bool downloaded = co_await ApiService::downloadFile(path, target, control, replace, std::move(askAgain));
    const TransferOutcome outcome = downloaded ? TransferOutcome::Done
        : control && control->isCancelled()    ? TransferOutcome::Cancelled
                                               : TransferOutcome::Failed;
    if (rows && control)
        rows->setPhase(control, phaseOf(outcome));
    co_return outcome;
}

#include "transfer_queue.moc"
