#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QTcpServer>

class QTcpSocket;

/// One request as it arrived, byte for byte.
struct RecordedRequest {
    int connectionId = 0;
    QByteArray raw; ///< request line, headers and body exactly as received
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; ///< in order, names as sent
    QByteArray body;

    /// The first header of that name (compared without regard to case).
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

/// What the server does with the next request.
struct ScriptedAnswer {
    enum class Mode {
        Complete, ///< status line, headers, the whole body
        CutHalfway, ///< announces the whole body, sends half, closes
        NeverAnswer, ///< reads the request and keeps the connection silent (see answerHeld())
        CloseAtOnce, ///< closes the connection without a byte of answer
        Stream, ///< headers as given (no Content-Length added), body, then streamLength filler bytes, then closes
        HalfThenSilent, ///< announces the whole body, sends half, keeps the connection open
    };
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Mode mode = Mode::Complete;
    qint64 streamLength = 0; ///< Stream: spaces sent after the body, as fast as the client reads them

    static ScriptedAnswer json(const QByteArray &body, int status = 200);
};

/// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for wire-level tests.
/// It answers requests in order from a script (the default answer when the
/// script is empty) and records every request and connection.
class RecordingHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit RecordingHttpServer(QObject *parent = nullptr);
    ~RecordingHttpServer() override;

    quint16 port() const;
    QUrl endpoint() const; ///< http://127.0.0.1:port/kestrova/api.php

    void enqueue(const ScriptedAnswer &answer);
    /// Forgets the scripted answers no request has taken yet.
    void dropScript() { m_script.clear(); }
    void setDefaultAnswer(const ScriptedAnswer &answer) { m_default = answer; }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    int connectionCount() const { return m_connectionCount; }
    /// Connections the client closed (or that this server closed itself).
    int closedConnectionCount() const { return m_closedCount; }
    /// Filler bytes written to the sockets by Stream answers so far.
    qint64 streamedBytes() const { return m_streamed; }
    void clear();

    /// Requests taken with NeverAnswer, oldest first, still waiting.
    int heldCount() const { return int(m_held.size()); }
    /// Answers the held request `index` now (it leaves the held list).
    void answerHeld(int index, const ScriptedAnswer &answer);

Q_SIGNALS:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const ScriptedAnswer &answer);
    void streamMore(QTcpSocket *socket);

    struct Connection {
        int id = 0;
        QByteArray buffer;
    };
    QTcpServer m_server;
    QMap<QTcpSocket *, Connection> m_connections;
    QQueue<ScriptedAnswer> m_script;
    ScriptedAnswer m_default;
    QList<RecordedRequest> m_requests;
    QList<QTcpSocket *> m_held;
    int m_connectionCount = 0;
    int m_closedCount = 0;
    QMap<QTcpSocket *, qint64> m_streamLeft;
    qint64 m_streamed = 0;
};
