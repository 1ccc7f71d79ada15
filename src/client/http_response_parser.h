#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

/// Status line and header fields of an HTTP/1.1 answer.
struct HttpResponseHead {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    /// The first field of that name, compared without regard to case; empty
    /// when there is none.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

/// Incremental HTTP/1.1 answer parser: fed the bytes as they arrive, it
/// reads the head, skips interim 1xx answers, and hands the body (framed by
/// Content-Length, chunked, or the end of the connection) to a sink without
/// keeping it.
class HttpResponseParser
{
public:
    enum class State { Head, Body, Done, Failed };

    /// Receives each piece of the body; returning false stops the parser.
    using BodySink = std::function<bool(QByteArrayView)>;
    explicit HttpResponseParser(BodySink sink);

    /// Feeds received bytes. Returns false once the answer is malformed or
    /// the sink refused a piece (see error()).
    bool feed(QByteArrayView data);

    /// The connection has ended: completes an answer whose body runs to the
    /// end of the connection, and fails any other unfinished answer.
    void endOfStream();

    State state() const { return m_state; }
    bool isDone() const { return m_state == State::Done; }
    const HttpResponseHead &head() const { return m_head; }
    QString error() const { return m_error; }
    /// True once the sink refused a piece (the failure is the sink's, not the answer's).
    bool stoppedBySink() const { return m_stoppedBySink; }

    static constexpr qsizetype maxHeadSize = 64 * 1024;

private:
    enum class Framing { Length, Chunked, UntilClose, None };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    bool fail(const QString &error);
    bool parseHead(QByteArrayView head);
    bool deliver(QByteArrayView data);
    bool feedChunked(QByteArrayView &data);

    BodySink m_sink;
    State m_state = State::Head;
    HttpResponseHead m_head;
    QString m_error;
    bool m_stoppedBySink = false;
    QByteArray m_pending; // an unfinished head or chunk line
    Framing m_framing = Framing::None;
    qint64 m_remaining = 0; // of the body (Length) or of the current chunk (Chunked)
    ChunkStep m_chunkStep = ChunkStep::Size;
};
