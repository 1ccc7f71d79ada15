/*
 * Posts a download request and gathers the answer in memory under a byte limit. The head handler
 * notes status and announced length, the body sink relies on both to keep or refuse pieces, and
 * once the exchange has finished the flags they left are turned into one outcome.
 */
#include "stored_file_fetch.h"

#include "endpoint.h"
#include "form_encoding.h"
#include "http_exchange.h"
#include "transfer_control.h"

#include <QCoroSignal>
#include <QPointer>
#include <QScopedPointer>

QCoro::Task<FetchedFile> fetchStoredFile(QString path, qint64 limit, TransferControl *control)
{
    // The control may be destroyed while the coroutine waits; the pointer then turns null, so it
    // is tested before each use.
    const QPointer<TransferControl> progress(control);
    const OutgoingFormFields fields{
        {QStringLiteral("action"), QStringLiteral("download")}, {QStringLiteral("path"), path}};
    // Deleted on the event loop: its finished() may still be on the stack.
    const QScopedPointer<HttpExchange, QScopedPointerDeleteLater> exchange(
        new HttpExchange(storeEndpointUrl(), "application/x-www-form-urlencoded"));

    FetchedFile result;
    bool headSeen = false;
    bool tooLarge = false;
    qint64 expected = -1;
    exchange->setHeadHandler([&](const HttpResponseHead &head) {
        headSeen = true;
        result.status = head.status;
        bool known = false;
        const qint64 length = head.header("content-length").trimmed().toLongLong(&known);
        // A length beside a transfer-encoding does not describe the body, so expected stays -1,
        // unknown.
        if (known && length >= 0 && !head.hasHeader("transfer-encoding"))
            expected = length;
        if (head.status == 200 && expected > limit)
            tooLarge = true; // refused with the first piece, before the body grows
        if (progress && head.status == 200)
            progress->setBytes(0, expected);
    });
    exchange->setBodySink([&](QByteArrayView piece) {
        if (result.status != 200)
            return true; // a non-200 body is read and dropped
        // With a limit of 1000 and 900 bytes held, a piece of 200 is refused and the 900 are
        // dropped; reaching exactly 1000 is accepted.
        if (tooLarge || result.bytes.size() + piece.size() > limit) {
            tooLarge = true;
            result.bytes = QByteArray();
            return false;
        }
        // The announced length has passed the limit check by now, so this never reserves more than
        // the limit.
        if (result.bytes.isEmpty() && expected > 0)
            result.bytes.reserve(qsizetype(expected));
        result.bytes.append(piece);
        if (progress)
            progress->setBytes(result.bytes.size(), expected);
        return true;
    });
    if (progress)
        QObject::connect(progress.data(), &TransferControl::cancelRequested, exchange.get(), &HttpExchange::cancel);
    // A cancel made before the connection above sent its signal to nobody; only the flag still
    // tells of it.
    if (progress && progress->isCancelled())
        exchange->cancel();
    else
        exchange->post(formUrlEncodeFields(fields));
    // The exchange may have finished already inside cancel or post; waiting for a signal that has
    // passed would never end.
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &HttpExchange::finished);

    // The order matters: a cancelled or oversized transfer also ends early and would otherwise be
    // reported as Cut or Unreachable. A broken 404 answer is still Status, since only a 200 can be
    // Cut.
    if (progress && progress->isCancelled())
        result.outcome = FetchedFile::Outcome::Cancelled;
    else if (tooLarge)
        result.outcome = FetchedFile::Outcome::TooLarge;
    else if (!headSeen)
        result.outcome = FetchedFile::Outcome::Unreachable;
    else if (!exchange->succeeded())
        result.outcome = result.status == 200 ? FetchedFile::Outcome::Cut : FetchedFile::Outcome::Status;
    else if (result.status != 200)
        result.outcome = FetchedFile::Outcome::Status;
    if (result.outcome != FetchedFile::Outcome::Fetched)
        result.bytes = QByteArray();
    co_return result;
}
