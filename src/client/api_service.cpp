#include "api_service.h"

#include "answer_decoding.h"
#include "bounded_answer.h"
#include "console.h"
#include "endpoint.h"
#include "form_encoding.h"
#include "listing_answer.h"
#include "multipart_body.h"
#include "read_file.h"
#include "transfer_control.h"

#include "http_exchange.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>
#include <QScopedPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace {

// Deleted on the event loop, never from under a signal of its own that may
// still be on the stack when the coroutine resumes.
using ExchangePtr = QScopedPointer<HttpExchange, QScopedPointerDeleteLater>;

constexpr char formContentType[] = "application/x-www-form-urlencoded";

// Ties an exchange to the caller's control: its cancel closes the connection.
// False when the transfer was cancelled before it started.
bool follow(HttpExchange *exchange, TransferControl *control)
{
    if (!control)
        return true;
    QObject::connect(control, &TransferControl::cancelRequested, exchange, &HttpExchange::cancel);
    return !control->isCancelled();
}

// A length announced by the answer, or -1 when the body is framed otherwise.
qint64 announcedLength(const HttpResponseHead &head)
{
    if (head.hasHeader("transfer-encoding"))
        return -1;
    bool ok = false;
    const qint64 length = head.header("content-length").trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

QCoro::Task<> finished(HttpExchange *exchange)
{
    if (!exchange->isFinished())
        co_await qCoro(exchange, &HttpExchange::finished);
}

// A form command's answer body and content type, or why there is none.
struct CommandAnswer {
    QByteArray contentType;
    QByteArray body;
    std::optional<QString> error;
};

// Sends a form command and collects its answer. The status code is not
// examined: any answer whose body decodes is used.
QCoro::Task<CommandAnswer> sendCommand(OutgoingFormFields fields)
{
    const ExchangePtr exchange(new HttpExchange(storeEndpointUrl(), formContentType));
    exchange->post(formUrlEncodeFields(fields));
    BoundedAnswer body;
    exchange->setBodySink([&body, ex = exchange.get()](QByteArrayView piece) { return body.take(ex->head(), piece); });
    co_await finished(exchange.get());
    CommandAnswer answer;
    if (!exchange->succeeded()) {
        answer.error = body.refused() ? body.error() : exchange->errorString();
        co_return answer;
    }
    answer.contentType = exchange->head().header("content-type");
    answer.body = body.takeBody();
    co_return answer;
}

QCoro::Task<bool> resultCommand(OutgoingFormFields fields)
{
    CommandAnswer sent = co_await sendCommand(std::move(fields));
    if (sent.error)
        co_return false;
    const DecodedAnswer answer = co_await QtConcurrent::run(decodeJsonAnswer, sent.contentType, std::move(sent.body));
    co_return answer.kind == DecodedAnswer::Kind::Object &&answer.object.value(QLatin1String("status"))
        == QLatin1String("success");
}

// A listing of a million entries takes a good part of a second to read: that
// happens on a worker thread, so the UI keeps drawing. The body is moved
// along, never copied: the rows are read out of it.
QFuture<ListingAnswer> readListing(CommandAnswer sent)
{
    if (sent.error) {
        ListingAnswer failed;
        failed.error = *sent.error;
        return QtFuture::makeReadyFuture(std::move(failed));
    }
    return QtConcurrent::run([contentType = std::move(sent.contentType), body = std::move(sent.body)]() mutable {
        return decodeListingAnswer(contentType, std::move(body));
    });
}

} // namespace

QCoro::Task<std::optional<Listing>> ApiService::listFiles(QString path)
{
    OutgoingFormFields fields{{QStringLiteral("action"), QStringLiteral("list")}, {QStringLiteral("path"), path}};
    CommandAnswer sent = co_await sendCommand(std::move(fields));
    const ListingAnswer answer = co_await readListing(std::move(sent));
    switch (answer.kind) {
    case ListingAnswer::Kind::Listing:
        co_return answer.listing;
    case ListingAnswer::Kind::Null:
        co_return std::nullopt;
    case ListingAnswer::Kind::Failure:
        break;
    }
    writeConsoleLine(QStringLiteral("Listeleme hatası: ") + answer.error);
    co_return std::nullopt;
}

QCoro::Task<bool> ApiService::createFolder(QString path, QString folderName)
{
    return resultCommand({{QStringLiteral("action"), QStringLiteral("create_folder")}, {QStringLiteral("path"), path},
        {QStringLiteral("folder_name"), folderName}});
}

QCoro::Task<bool> ApiService::renameItem(QString path, QString newName)
{
    return resultCommand({{QStringLiteral("action"), QStringLiteral("rename")}, {QStringLiteral("path"), path},
        {QStringLiteral("new_name"), newName}});
}

QCoro::Task<bool> ApiService::deleteItem(QString path)
{
    return resultCommand({{QStringLiteral("action"), QStringLiteral("delete")}, {QStringLiteral("path"), path}});
}

QCoro::Task<bool> ApiService::downloadFile(QString path, QString savePath)
{
    return downloadFile(std::move(path), std::move(savePath), nullptr);
}

QCoro::Task<bool> ApiService::downloadFile(QString path, QString savePath, TransferControl *control)
{
    return downloadFile(std::move(path), SaveTarget::open(savePath), control, ReplaceRule::anything(), {});
}

QCoro::Task<bool> ApiService::downloadFile(
    QString path, SaveTarget target, TransferControl *control, ReplaceRule replace, AskReplace askAgain)
{
    const QPointer<TransferControl> progress(control);
    if (!target.isOpen()) {
        writeConsoleLine(QStringLiteral("İndirme hatası: ") + target.errorString());
        co_return false;
    }
    qint64 received = 0;
    qint64 expected = -1;
    const OutgoingFormFields fields{
        {QStringLiteral("action"), QStringLiteral("download")}, {QStringLiteral("path"), path}};
    const ExchangePtr exchange(new HttpExchange(storeEndpointUrl(), formContentType));

    // The answer goes straight into a temporary file beside the target, which
    // takes the target's name only once everything has arrived and been
    // written: a cut connection or a full disk never touches what was there.
    // Owned by the application as well as by this call: when the program
    // ends with the download in flight, this frame is never resumed, and the
    // application's end still removes the temporary file.
    const std::unique_ptr<SaveFile> owned(new SaveFile(target, QCoreApplication::instance()));
    SaveFile &file = *owned;
    QString writeError;
    bool statusOk = false;
    auto openTarget = [&] {
        if (file.isOpen() || file.open())
            return true;
        writeError = file.errorString();
        return false;
    };
    exchange->setHeadHandler([&](const HttpResponseHead &head) {
        statusOk = head.status == 200;
        if (statusOk)
            openTarget();
        expected = announcedLength(head);
        if (progress && statusOk)
            progress->setBytes(0, expected);
    });
    exchange->setBodySink([&](QByteArrayView piece) {
        if (!statusOk)
            return true; // a non-200 body is read and dropped
        if (!writeError.isEmpty())
            return false;
        if (!file.write(piece)) {
            writeError = file.errorString();
            return false;
        }
        received += piece.size();
        if (progress)
            progress->setBytes(received, expected);
        return true;
    });
    if (follow(exchange.get(), control))
        exchange->post(formUrlEncodeFields(fields));
    else
        exchange->cancel();
    co_await finished(exchange.get());

    QString failure;
    if (progress && progress->isCancelled())
        co_return false; // the temporary file goes with `owned`; the old file stays as it was
    if (!writeError.isEmpty())
        failure = writeError;
    else if (!exchange->succeeded())
        failure = exchange->errorString();
    else if (!statusOk)
        co_return false;
    while (failure.isEmpty()) {
        switch (file.place(replace)) {
        case SaveFile::Placed::Done:
            co_return true;
        case SaveFile::Placed::Failed:
            failure = file.errorString();
            continue;
        case SaveFile::Placed::Occupied:
            break;
        }
        // The name was taken while the download ran: asked again now, or refused.
        if (!askAgain) {
            failure = QStringLiteral("something else is at the target now: ") + target.path();
            continue;
        }
        const std::optional<ReplaceRule> again = co_await askAgain();
        if (!again && progress)
            progress->cancel();
        if (!again || (progress && progress->isCancelled()))
            co_return false;
        replace = *again;
    }
    writeConsoleLine(QStringLiteral("İndirme hatası: ") + failure);
    co_return false;
}

QCoro::Task<bool> ApiService::uploadFile(QString path, PickedFile file)
{
    return uploadFile(std::move(path), std::move(file), nullptr);
}

QCoro::Task<bool> ApiService::uploadFile(QString path, PickedFile file, TransferControl *control)
{
    const QPointer<TransferControl> progress(control);
    const QByteArray boundary = makeMultipartBoundary();
    const OutgoingFormFields fields{
        {QStringLiteral("action"), QStringLiteral("upload")}, {QStringLiteral("path"), path}};
    // Opened on a worker, never through a link and never waiting on a FIFO:
    // only the regular file the person picked is sent.
    std::shared_ptr<const LocalReadFile> opened = file.opened;
    if (!opened) {
        QCoro::Task<OpenedFile> opening = LocalReads::openPicked(file.path);
        const OpenedFile found = co_await std::move(opening);
        if (!found.file) {
            writeConsoleLine(QStringLiteral("Yükleme hatası: ") + found.error);
            co_return false;
        }
        opened = found.file;
    }
    if (progress && progress->isCancelled())
        co_return false;
    MultipartBodyDevice body(boundary, fields, QStringLiteral("file"), file.name, opened);
    if (!body.openBody()) {
        writeConsoleLine(QStringLiteral("Yükleme hatası: ") + body.errorString());
        co_return false;
    }

    // No body sink: the answer's body says nothing an upload needs, and it
    // is dropped as it arrives, however much the store sends.
    const ExchangePtr exchange(new HttpExchange(storeEndpointUrl(), "multipart/form-data; boundary=" + boundary));
    if (progress) {
        // The file's own bytes: what was sent past the part's head, up to its length.
        const qint64 fileStart = body.head().size();
        const qint64 fileSize = body.size() - fileStart - body.tail().size();
        progress->setBytes(0, fileSize);
        QObject::connect(exchange.get(), &HttpExchange::bodyBytesSent, progress.data(),
            [progress, fileStart, fileSize](
                qint64 sent) { progress->setBytes(std::clamp(sent - fileStart, qint64(0), fileSize), fileSize); });
    }
    if (follow(exchange.get(), control))
        exchange->post(&body);
    else
        exchange->cancel();
    co_await finished(exchange.get());
    if (progress && progress->isCancelled())
        co_return false;
    if (!exchange->succeeded()) {
        writeConsoleLine(QStringLiteral("Yükleme hatası: ") + exchange->errorString());
        co_return false;
    }
    co_return exchange->head().status == 200;
}
