#include "http_exchange.h"

#include <QHostAddress>

namespace {
// Bytes handed to the socket ahead of the kernel: enough to keep the
// connection busy, small enough that memory does not grow with the file.
constexpr qint64 sendWindow = 1024 * 1024;
// One write per chunk. The store reads in 64 KiB pieces; larger writes cost
// it measurably more per byte on loopback (a quarter slower at 256 KiB).
constexpr qint64 sendChunk = 64 * 1024;
// Bytes taken from the kernel per read. Unbounded, one read could take many
// MiB on loopback and hold the UI thread for tens of milliseconds writing them.
constexpr qint64 readChunk = 256 * 1024;
} // namespace

HttpExchange::HttpExchange(const QUrl &url, const QByteArray &contentType, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_contentType(contentType)
    , m_parser([this](QByteArrayView piece) {
        announceHead();
        return !m_sink || m_sink(piece);
    })
{
    m_socket.setReadBufferSize(readChunk);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // Each write ends in a short segment; with Nagle's rule it would wait
        // for the peer's acknowledgement and stall the stream every time.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket.write(m_pendingBody);
        m_pendingBody.clear();
        sendMoreBody();
    });
    connect(&m_socket, &QTcpSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(&m_socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &HttpExchange::onSocketError);
}

HttpExchange::~HttpExchange()
{
    m_socket.disconnect(this);
    m_socket.abort();
}

void HttpExchange::post(const QByteArray &body)
{
    m_bodyLeft = 0;
    start(body.size());
    m_pendingBody += body;
}

void HttpExchange::post(QIODevice *body)
{
    m_bodyDevice = body;
    m_bodyLeft = body->size() - body->pos();
    start(m_bodyLeft);
}

void HttpExchange::start(qint64 contentLength)
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (QHostAddress(QString::fromLatin1(host)).protocol() == QAbstractSocket::IPv6Protocol)
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());

    // The head goes out first, followed by the body once connected.
    m_pendingBody = "POST " + target + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" + "Content-Type: " + m_contentType
        + "\r\n" + "Content-Length: " + QByteArray::number(contentLength) + "\r\n" + "Connection: close\r\n" + "\r\n";
    m_headSize = m_pendingBody.size();
    if (m_url.scheme() != QLatin1String("http")) {
        QMetaObject::invokeMethod(
            this, [this] { finish(QStringLiteral("only plain http is spoken")); }, Qt::QueuedConnection);
        return;
    }
    m_socket.connectToHost(m_url.host(), quint16(m_url.port(80)));
}

void HttpExchange::announceHead()
{
    if (m_headSeen)
        return;
    m_headSeen = true;
    if (m_headHandler)
        m_headHandler(m_parser.head());
}

void HttpExchange::sendMoreBody()
{
    if (m_finished || !m_bodyDevice || m_bodyLeft <= 0 || m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    while (m_bodyLeft > 0 && m_socket.bytesToWrite() < sendWindow) {
        QByteArray chunk(qsizetype(std::min(sendChunk, m_bodyLeft)), Qt::Uninitialized);
        const qint64 n = m_bodyDevice->read(chunk.data(), chunk.size());
        if (n <= 0) {
            finish(n < 0 ? m_bodyDevice->errorString() : QStringLiteral("the upload's source ended early"));
            return;
        }
        chunk.truncate(qsizetype(n));
        m_bodyLeft -= n;
        m_socket.write(chunk);
    }
}

void HttpExchange::onBytesWritten(qint64 bytes)
{
    m_written += bytes;
    if (m_written > m_headSize)
        Q_EMIT bodyBytesSent(m_written - m_headSize);
    sendMoreBody();
}

void HttpExchange::cancel()
{
    finish(QStringLiteral("cancelled"));
}

void HttpExchange::onReadyRead()
{
    if (m_finished)
        return;
    const QByteArray data = m_socket.readAll();
    const bool ok = m_parser.feed(data);
    if (m_parser.state() != HttpResponseParser::State::Head && m_parser.state() != HttpResponseParser::State::Failed)
        announceHead();
    if (!ok)
        finish(m_parser.error());
    else if (m_parser.isDone())
        finish({});
}

void HttpExchange::onDisconnected()
{
    if (m_finished)
        return;
    if (m_socket.bytesAvailable() > 0)
        onReadyRead();
    if (m_finished)
        return;
    m_parser.endOfStream();
    if (m_parser.isDone())
        announceHead();
    finish(m_parser.isDone() ? QString() : m_parser.error());
}

void HttpExchange::onSocketError()
{
    if (m_finished)
        return;
    if (m_socket.error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected(); // an orderly end: the parser decides whether the answer is whole
        return;
    }
    // The peer may have answered and closed while we were still sending.
    if (m_socket.bytesAvailable() > 0)
        onReadyRead();
    if (!m_finished)
        finish(m_socket.errorString());
}

void HttpExchange::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_bodyDevice = nullptr;
    m_socket.disconnect(this);
    m_socket.abort(); // the answer is read: the connection ends here
    QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}
