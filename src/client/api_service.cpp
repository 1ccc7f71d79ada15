#include "api_service.h"

#include "answer_decoding.h"
#include "bounded_answer.h"
#include "console.h"
#include "endpoint.h"
#include "form_encoding.h"
#include "multipart_body.h"

#include "http_exchange.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

// Deleted on the event loop, never from under a signal of its own that may
// still be on the stack when the coroutine resumes.
struct LaterDeleter {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
using ExchangePtr = std::unique_ptr<HttpExchange, LaterDeleter>;

ExchangePtr postForm(const FormFields &fields)
{
    ExchangePtr exchange(new HttpExchange(storeEndpointUrl(), "application/x-www-form-urlencoded"));
    exchange->post(formUrlEncodeFields(fields));
    return exchange;
}

QCoro::Task<> finished(HttpExchange *exchange)
{
    if (!exchange->isFinished())
        co_await qCoro(exchange, &HttpExchange::finished);
}

// Sends a form command and decodes its JSON answer. The status code is not
// examined: any answer whose body decodes is used.
QCoro::Task<DecodedAnswer> jsonCommand(FormFields fields)
{
    ExchangePtr exchange = postForm(fields);
    BoundedAnswer body;
    exchange->setBodySink([&body, ex = exchange.get()](QByteArrayView piece) { return body.take(ex->head(), piece); });
    co_await finished(exchange.get());
    if (!exchange->succeeded()) {
        DecodedAnswer failed;
        failed.error = body.refused() ? body.error() : exchange->errorString();
        co_return failed;
    }
    // A listing of 100,000 entries takes a good part of a second to parse:
    // that happens on a worker thread, so the UI keeps drawing meanwhile.
    co_return co_await QtConcurrent::run(decodeJsonAnswer, exchange->head().header("content-type"), body.takeBody());
}

QCoro::Task<bool> resultCommand(FormFields fields)
{
    const DecodedAnswer answer = co_await jsonCommand(std::move(fields));
    co_return answer.kind == DecodedAnswer::Kind::Object &&answer.object.value(QLatin1String("status"))
        == QLatin1String("success");
}

} // namespace

QUrl ApiService::endpointUrl()
{
    return storeEndpointUrl();
}

QCoro::Task<std::optional<QJsonObject>> ApiService::listFiles(QString path)
{
    FormFields fields{{QStringLiteral("action"), QStringLiteral("list")}, {QStringLiteral("path"), path}};
    const DecodedAnswer answer = co_await jsonCommand(std::move(fields));
    switch (answer.kind) {
    case DecodedAnswer::Kind::Object:
        co_return answer.object;
    case DecodedAnswer::Kind::Null:
        co_return std::nullopt;
    case DecodedAnswer::Kind::Failure:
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
    const FormFields fields{{QStringLiteral("action"), QStringLiteral("download")}, {QStringLiteral("path"), path}};
    ExchangePtr exchange(new HttpExchange(storeEndpointUrl(), "application/x-www-form-urlencoded"));

    // The answer goes straight into a temporary file beside the target, which
    // replaces the target only once everything has arrived and been written:
    // a cut connection or a full disk never touches the file that was there.
    // Owned by the application as well as by this call: when the program
    // ends with the download in flight, this frame is never resumed, and the
    // application's end still removes the temporary file.
    const std::unique_ptr<QSaveFile> owned(new QSaveFile(savePath, QCoreApplication::instance()));
    QSaveFile &file = *owned;
    QString writeError;
    bool statusOk = false;
    auto openTarget = [&] {
        if (file.isOpen())
            return true;
        if (file.open(QIODevice::WriteOnly))
            return true;
        writeError = file.errorString();
        return false;
    };
    exchange->setHeadHandler([&](const HttpResponseHead &head) {
        statusOk = head.status == 200;
        if (statusOk)
            openTarget();
    });
    exchange->setBodySink([&](QByteArrayView piece) {
        if (!statusOk)
            return true; // a non-200 body is read and dropped
        if (!writeError.isEmpty())
            return false;
        if (file.write(piece.data(), piece.size()) != piece.size()) {
            writeError = file.errorString();
            return false;
        }
        return true;
    });
    exchange->post(formUrlEncodeFields(fields));
    co_await finished(exchange.get());

    if (!writeError.isEmpty()) {
        file.cancelWriting();
        writeConsoleLine(QStringLiteral("İndirme hatası: ") + writeError);
        co_return false;
    }
    if (!exchange->succeeded()) {
        file.cancelWriting();
        writeConsoleLine(QStringLiteral("İndirme hatası: ") + exchange->errorString());
        co_return false;
    }
    if (!statusOk) {
        file.cancelWriting();
        co_return false;
    }
    if (!openTarget() || !file.commit()) {
        if (writeError.isEmpty())
            writeError = file.errorString();
        file.cancelWriting();
        writeConsoleLine(QStringLiteral("İndirme hatası: ") + writeError);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ApiService::uploadFile(QString path, PickedFile file)
{
    const QByteArray boundary = makeMultipartBoundary();
    const FormFields fields{{QStringLiteral("action"), QStringLiteral("upload")}, {QStringLiteral("path"), path}};
    MultipartBodyDevice body(boundary, fields, QStringLiteral("file"), file.name, file.path);
    if (!body.openBody()) {
        writeConsoleLine(QStringLiteral("Yükleme hatası: ") + body.errorString());
        co_return false;
    }

    ExchangePtr exchange(new HttpExchange(storeEndpointUrl(), "multipart/form-data; boundary=" + boundary));
    exchange->post(&body);
    co_await finished(exchange.get());
    if (!exchange->succeeded()) {
        writeConsoleLine(QStringLiteral("Yükleme hatası: ") + exchange->errorString());
        co_return false;
    }
    co_return exchange->head().status == 200;
}
