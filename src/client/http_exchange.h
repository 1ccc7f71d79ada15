#pragma once

#include "http_response_parser.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

/// One HTTP/1.1 POST on a connection of its own, closed as soon as the whole
/// answer has been read. Written on a plain socket so that what goes on the
/// wire is exactly ours: no header beyond Host, Content-Type, Content-Length
/// and Connection, no redirect, no retry, no time limit, no decompression.
class HttpExchange final : public QObject
{
    Q_OBJECT
public:
    /// Receives the answer's head once, before any of its body.
    using HeadHandler = std::function<void(const HttpResponseHead &)>;
    /// Receives each piece of the body; returning false abandons the exchange.
    using BodySink = std::function<bool(QByteArrayView)>;

    HttpExchange(const QUrl &url, const QByteArray &contentType, QObject *parent = nullptr);
    ~HttpExchange() override;

    /// Sends `body`.
    void post(const QByteArray &body);
    /// Streams `body` (opened, not sequential, its size known) while sending.
    void post(QIODevice *body);

    /// Without a sink the body is read and dropped as it arrives.
    void setHeadHandler(HeadHandler handler) { m_headHandler = std::move(handler); }
    void setBodySink(BodySink sink) { m_sink = std::move(sink); }

    /// Closes the connection at once; the exchange finishes as failed and
    /// sends no more of its body.
    void cancel();

    bool isFinished() const { return m_finished; }
    /// True when a complete answer arrived.
    bool succeeded() const { return m_finished && m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    const HttpResponseHead &head() const { return m_parser.head(); }

Q_SIGNALS:
    /// Always emitted from the event loop, never from inside post().
    void finished();
    /// Bytes of the request body handed to the system so far.
    void bodyBytesSent(qint64 bytes);

private:
    void start(qint64 contentLength);
    void announceHead(); ///< hands the head to the handler, once, before any body
    void sendMoreBody();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void finish(const QString &error);

    QUrl m_url;
    QByteArray m_contentType;
    QTcpSocket m_socket;
    HttpResponseParser m_parser;
    HeadHandler m_headHandler;
    BodySink m_sink;
    QByteArray m_pendingBody; // a small body not yet sent
    QPointer<QIODevice> m_bodyDevice; // a streamed body
    qint64 m_bodyLeft = 0;
    qint64 m_headSize = 0; // the request head, ahead of the body on the wire
    qint64 m_written = 0;
    bool m_headSeen = false;
    bool m_finished = false;
    QString m_error;
};
