/*
 * Turns an answer that arrives in arbitrary pieces into a stored head and a stream of body bytes.
 * feed() collects bytes until a whole head is there, parseHead() picks the framing from it, and
 * the body then goes to the sink through deliver(), with feedChunked() taking out the chunk lines.
 * m_state only moves forward, from Head through Body to Done, or to Failed; the last two are
 * final. Where only the end of the connection can settle the outcome, the caller must follow the
 * last feed() with endOfStream().
 */
#include "http_response_parser.h"

namespace {

// Longest chunk-size or trailer line held in m_pending. It is checked while a line is incomplete
// and again once it is whole, so the result does not depend on how the bytes were split.
constexpr qsizetype maxLineSize = 8 * 1024;

// The result is a view into the same bytes, which must outlive it. "\r" goes only from the back,
// so that lines ended by "\r\n" and by a bare "\n" read alike.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.chop(1);
    return text;
}

// Finds the end of the head that starts at `from` ("\r\n\r\n", or bare
// "\n\n" from lax peers).
qsizetype headEnd(const QByteArray &buffer, qsizetype from, qsizetype &terminatorSize)
{
    // The index returned is that of the "\n" ending the last head line, and terminatorSize counts
    // from there. "HTTP/1.1 200 OK\r\n\r\n" gives 16 and 3: the head is the first 16 bytes, its
    // "\r" included, and the body begins at 19.
    for (qsizetype i = from; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n') {
            terminatorSize = 2;
            return i;
        }
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') {
            terminatorSize = 3;
            return i;
        }
    }
    return -1;
}

} // namespace

// An empty result can also come from a field whose value is empty; hasHeader() tells the two cases
// apart.
QByteArray HttpResponseHead::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpResponseHead::hasHeader(QByteArrayView name) const
{
    for (const auto &field : headers) {
        if (QByteArrayView(field.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpResponseParser::HttpResponseParser(BodySink sink)
    : m_sink(std::move(sink))
{ }

// The result is false in every case, so that callers can fail and return in one statement.
bool HttpResponseParser::fail(const QString &error)
{
    m_state = State::Failed;
    m_error = error;
    m_pending.clear();
    return false;
}

bool HttpResponseParser::parseHead(QByteArrayView head)
{
    m_head = {};
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QByteArray statusLine = lines.first().trimmed();
    // "HTTP/1.x SSS reason"
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
        return fail(QStringLiteral("malformed status line in the answer"));
    bool ok = false;
    const QByteArray code = statusLine.mid(9, 3);
    // toInt also takes a sign, but in three characters "+20" is only 20, which the lower bound
    // refuses.
    m_head.status = code.toInt(&ok);
    if (!ok || code.size() != 3 || m_head.status < 100 || m_head.status > 999
        || (statusLine.size() > 12 && statusLine[12] != ' '))
        return fail(QStringLiteral("malformed status line in the answer"));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = trimmed(lines[i]);
        if (line.isEmpty())
            continue;
        // Zero or less covers both a line without a colon and one with an empty name.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return fail(QStringLiteral("malformed header field in the answer"));
        m_head.headers.append(
            {trimmed(line.first(colon)).toByteArray(), trimmed(line.sliced(colon + 1)).toByteArray()});
    }

    // The order of these tests matters: the two statuses have no body whatever their fields say,
    // and chunked framing wins over a Content-Length sent beside it.
    if (m_head.status == 204 || m_head.status == 304) {
        m_framing = Framing::None;
    } else if (m_head.header("transfer-encoding").toLower().contains("chunked")) {
        m_framing = Framing::Chunked;
        m_chunkStep = ChunkStep::Size;
    } else if (m_head.hasHeader("content-length")) {
        const QByteArray length = m_head.header("content-length");
        // toLongLong accepts signs, so "+5" and "-0" are refused by their first character. An
        // empty value, or one too large for 64 bits, leaves ok false.
        m_remaining = length.toLongLong(&ok);
        if (!ok || m_remaining < 0 || length.startsWith('+') || length.startsWith('-'))
            return fail(QStringLiteral("invalid Content-Length in the answer"));
        // A length of zero must count as no body: in the Body state, Done is reached only while
        // handling further bytes, and none would come.
        m_framing = m_remaining == 0 ? Framing::None : Framing::Length;
    } else {
        m_framing = Framing::UntilClose;
    }
    return true;
}

// The sink is not called for empty pieces, and without a sink the data counts as taken.
bool HttpResponseParser::deliver(QByteArrayView data)
{
    if (data.isEmpty() || !m_sink || m_sink(data))
        return true;
    m_stoppedBySink = true;
    return fail(QStringLiteral("the answer's body could not be stored"));
}

// True means only that nothing has gone wrong so far; isDone() tells whether the answer is
// complete.
bool HttpResponseParser::feed(QByteArrayView data)
{
    while (!data.isEmpty()) {
        switch (m_state) {
        case State::Done:
            return true; // anything after the answer is not ours
        case State::Failed:
            return false;
        case State::Head: {
            m_pending.append(data);
            data = {};
            // Interim answers (100 Continue, ...) go before the real one. A
            // loop over one buffer: a peer may send thousands in one read.
            qsizetype start = 0;
            for (;;) {
                qsizetype terminator = 0;
                const qsizetype end = headEnd(m_pending, start, terminator);
                if (end < 0) {
                    // Interim heads already read are dropped here, so the limit applies to each
                    // head and not to their sum.
                    m_pending.remove(0, start);
                    // Room for a terminator that is still arriving ("\n\r" of "\n\r\n"),
                    // so the limit does not depend on where the bytes were split.
                    if (m_pending.size() > maxHeadSize + 2)
                        return fail(QStringLiteral("the answer's head is too large"));
                    return true;
                }
                if (end - start > maxHeadSize)
                    return fail(QStringLiteral("the answer's head is too large"));
                if (!parseHead(m_pending.mid(start, end - start)))
                    return false;
                start = end + terminator;
                if (m_head.status >= 200)
                    break;
                // An interim head must not stay visible through head(), where it could pass for
                // the real answer's.
                m_head = {};
            }
            // Body bytes that came with the head are copied out before the clear, because
            // feedChunked() gathers its lines in the same m_pending and needs it empty. The
            // recursion goes one level deep, since the state is Body by then.
            const QByteArray rest = m_pending.mid(start);
            m_pending.clear();
            m_state = m_framing == Framing::None ? State::Done : State::Body;
            if (m_state == State::Body && !rest.isEmpty())
                return feed(rest);
            return true;
        }
        case State::Body:
            if (m_framing == Framing::UntilClose) {
                if (!deliver(data))
                    return false;
                data = {};
            } else if (m_framing == Framing::Length) {
                // With 10 bytes left and 15 arriving, 10 are delivered, the state becomes Done,
                // and the next turn of the loop ignores the other 5.
                const qsizetype n = qsizetype(std::min<qint64>(m_remaining, data.size()));
                if (!deliver(data.first(n)))
                    return false;
                m_remaining -= n;
                data = data.sliced(n);
                if (m_remaining == 0)
                    m_state = State::Done;
            } else if (!feedChunked(data)) {
                return false;
            }
            break;
        }
    }
    return m_state != State::Failed;
}

// Takes what it uses off the front of `data`. "3\r\nabc\r\n0\r\n\r\n" runs through Size (3), Data
// ("abc"), DataEnd, Size (0) and Trailer, whose empty line sets Done.
bool HttpResponseParser::feedChunked(QByteArrayView &data)
{
    while (!data.isEmpty() && m_state == State::Body) {
        if (m_chunkStep == ChunkStep::Data) {
            const qsizetype n = qsizetype(std::min<qint64>(m_remaining, data.size()));
            if (!deliver(data.first(n)))
                return false;
            m_remaining -= n;
            data = data.sliced(n);
            if (m_remaining == 0)
                m_chunkStep = ChunkStep::DataEnd;
            continue;
        }
        // Size lines, the line break after a chunk, and trailer lines.
        const qsizetype newline = data.indexOf('\n');
        if (newline < 0) {
            m_pending.append(data);
            data = {};
            if (m_pending.size() > maxLineSize)
                return fail(QStringLiteral("malformed chunked answer"));
            return true;
        }
        m_pending.append(data.first(newline));
        data = data.sliced(newline + 1);
        const QByteArrayView line = trimmed(m_pending);
        if (m_pending.size() > maxLineSize)
            return fail(QStringLiteral("malformed chunked answer"));

        switch (m_chunkStep) {
        case ChunkStep::Size: {
            // An extension after ";" is ignored: "1a;x=1" is a chunk of 26 bytes.
            QByteArrayView size = line;
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                size = trimmed(size.first(semicolon));
            bool ok = false;
            m_remaining = size.toLongLong(&ok, 16);
            if (!ok || m_remaining < 0 || size.isEmpty() || size.startsWith('+') || size.startsWith('-'))
                return fail(QStringLiteral("malformed chunked answer"));
            m_chunkStep = m_remaining == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            break;
        }
        // Anything but a line break here means the chunk was longer than its size line said.
        case ChunkStep::DataEnd:
            if (!line.isEmpty())
                return fail(QStringLiteral("malformed chunked answer"));
            m_chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailer:
            if (line.isEmpty())
                m_state = State::Done;
            break;
        case ChunkStep::Data:
            break;
        }
        // `line` is a view into m_pending, so the clear has to wait until the switch is through
        // with it.
        m_pending.clear();
    }
    return true;
}

// An answer already done or failed is left alone, which keeps the first error.
void HttpResponseParser::endOfStream()
{
    if (m_state == State::Body && m_framing == Framing::UntilClose) {
        m_state = State::Done;
        return;
    }
    // Interim heads have been removed from m_pending, so a connection that brought nothing else
    // also counts as one without an answer.
    if (m_state == State::Head && m_pending.isEmpty())
        fail(QStringLiteral("the connection closed before an answer arrived"));
    else if (m_state == State::Head || m_state == State::Body)
        fail(QStringLiteral("the connection closed before the whole answer arrived"));
}
