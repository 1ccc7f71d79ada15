/*
 * Serves scripted HTTP answers over loopback and records what came in. Bytes gather in a buffer
 * per connection until a whole request is there; it is then recorded, given the next scripted
 * answer or the default one, and announced by requestReceived. The socket pointer is the key to
 * the connection, held and stream state, and the disconnected handler clears all three, so a
 * pointer found there is still alive. Socket signals drive the work, so the event loop must run,
 * and an answer must be queued before its request is read.
 */
#include "recording_http_server.h"

#include <QTcpSocket>
#include <QUrl>

// An absent header and an empty one both give an empty array; hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ScriptedAnswer ScriptedAnswer::json(const QByteArray &body, int status)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = body;
    return answer;
}

RecordingHttpServer::RecordingHttpServer(QObject *parent)
    : QObject(parent)
{
    m_default = ScriptedAnswer::json(R"({"status":"success"})");
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingHttpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

RecordingHttpServer::~RecordingHttpServer()
{
    // The sockets outlive our members otherwise and would report into them.
    for (QTcpSocket *socket : m_connections.keys()) {
        socket->disconnect(this);
        delete socket;
    }
}

quint16 RecordingHttpServer::port() const
{
    return m_server.serverPort();
}

QUrl RecordingHttpServer::endpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/api.php").arg(port()));
}

void RecordingHttpServer::enqueue(const ScriptedAnswer &answer)
{
    m_script.enqueue(answer);
}

// Open connections and the default answer stay. Held sockets stay open too, but answerHeld() can
// no longer reach them.
void RecordingHttpServer::clear()
{
    m_requests.clear();
    m_script.clear();
    m_connectionCount = 0;
    m_closedCount = 0;
    m_held.clear();
}

void RecordingHttpServer::answerHeld(int index, const ScriptedAnswer &answer)
{
    if (index < 0 || index >= m_held.size())
        return;
    // Taken out first, because a NeverAnswer answer appends the socket again. Later entries move
    // down: once index 0 is answered, the old index 1 is 0.
    QTcpSocket *socket = m_held.takeAt(index);
    this->answer(socket, answer);
}

void RecordingHttpServer::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection{++m_connectionCount, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closedCount;
            m_connections.remove(socket);
            m_held.removeAll(socket);
            m_streamLeft.remove(socket);
            // Deferred, since the socket is still emitting the signal that runs this handler.
            socket->deleteLater();
        });
    }
}

void RecordingHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();

    // A connection may carry several requests; take every complete one.
    for (;;) {
        const qsizetype headEnd = it->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = it->buffer.left(headEnd);
        RecordedRequest request;
        request.connectionId = it->id;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // A missing Content-Length reads as 0, so the request ends with its head. With a head of
        // 50 bytes and a length of 20, total is 74; if 60 bytes are there, the buffer stays
        // untouched and the head is parsed again on the next read.
        const qsizetype length = request.header("content-length").toLongLong();
        const qsizetype total = headEnd + 4 + length;
        if (it->buffer.size() < total)
            return;
        request.raw = it->buffer.left(total);
        request.body = request.raw.mid(headEnd + 4);
        it->buffer.remove(0, total);
        m_requests.append(request);

        const ScriptedAnswer next = m_script.isEmpty() ? m_default : m_script.dequeue();
        answer(socket, next);
        Q_EMIT requestReceived();
        // Answering can close the socket at once, and the disconnected handler then erases the
        // entry that `it` points to.
        if (!m_connections.contains(socket))
            return;
    }
}

void RecordingHttpServer::answer(QTcpSocket *socket, const ScriptedAnswer &answer)
{
    if (answer.mode == ScriptedAnswer::Mode::NeverAnswer) {
        m_held.append(socket);
        return;
    }
    if (answer.mode == ScriptedAnswer::Mode::CloseAtOnce) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
        // A chunked body is framed by its chunks, not by a length.
        hasLength |= name.compare("content-length", Qt::CaseInsensitive) == 0
            || name.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
    }
    // Counts the whole body even when half is sent: for 11 bytes, CutHalfway announces 11 and
    // sends 5.
    if (!hasLength && answer.mode != ScriptedAnswer::Mode::Stream)
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += "\r\n";
    if (answer.mode == ScriptedAnswer::Mode::CutHalfway || answer.mode == ScriptedAnswer::Mode::HalfThenSilent) {
        out += answer.body.left(answer.body.size() / 2);
        socket->write(out);
        socket->flush();
        if (answer.mode == ScriptedAnswer::Mode::CutHalfway)
            socket->disconnectFromHost();
        return;
    }
    out += answer.body;
    if (answer.mode == ScriptedAnswer::Mode::Stream) {
        socket->write(out);
        m_streamLeft.insert(socket, answer.streamLength);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { streamMore(socket); });
        // Starts the filler without waiting for bytesWritten; with a streamLength of 0 it goes
        // straight to closing.
        streamMore(socket);
        return;
    }
    // Keep-alive on purpose: the client, not the server, must end the connection.
    socket->write(out);
}

void RecordingHttpServer::streamMore(QTcpSocket *socket)
{
    // A little ahead of the kernel at a time, so the server's memory stays flat.
    static const QByteArray filler(1024 * 1024, ' ');
    auto it = m_streamLeft.find(socket);
    if (it == m_streamLeft.end())
        return;
    // Tops up in pieces of at most 1 MiB while under 2 MiB wait, so the backlog stays below 3 MiB.
    // For 2.5 MiB, two pieces go out now and the last half after bytesWritten reports progress.
    while (*it > 0 && socket->bytesToWrite() < 2 * filler.size()) {
        const qint64 n = std::min<qint64>(*it, filler.size());
        socket->write(filler.constData(), n);
        *it -= n;
        m_streamed += n;
    }
    if (*it == 0) {
        // Erased before closing, since the disconnected handler removes the same key, and later
        // bytesWritten signals then find nothing to send.
        m_streamLeft.erase(it);
        socket->disconnectFromHost(); // after what is still queued
    }
}
