// The client's HTTP answer parser, fed the same bytes whole and in pieces of
// random sizes, as a socket may hand them over: both must agree on the head,
// the body and the outcome. A third run has the sink refuse part way.
//
// Input: four bytes that seed the piece sizes, then the answer.

#include "http_response_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

struct Run {
    HttpResponseParser::State state;
    HttpResponseHead head;
    QString error;
    QByteArray body;
    bool stoppedBySink = false;
};

// Small pieces are where boundaries fall inside a line or a terminator;
// the occasional big one keeps long inputs quick.
class PieceSizes
{
public:
    explicit PieceSizes(std::uint32_t seed)
        : m_state(seed | 1)
    { }
    qsizetype next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        const std::uint32_t r = m_state;
        return (r & 7) == 0 ? qsizetype(r >> 8) % 4096 + 1 : qsizetype(r >> 8) % 8 + 1;
    }

private:
    std::uint32_t m_state;
};

// `refuseAfter` < 0: the sink takes everything.
Run parse(QByteArrayView answer, std::uint32_t seed, bool inPieces, qsizetype refuseAfter = -1)
{
    Run run;
    HttpResponseParser *self = nullptr;
    HttpResponseParser parser([&](QByteArrayView piece) {
        check(self->state() == HttpResponseParser::State::Body, "body delivered outside the body");
        check(!piece.isEmpty(), "an empty body piece");
        if (refuseAfter >= 0 && run.body.size() + piece.size() > refuseAfter)
            return false;
        run.body.append(piece);
        return true;
    });
    self = &parser;

    PieceSizes sizes(seed);
    while (!answer.isEmpty()) {
        const qsizetype n = inPieces ? std::min(sizes.next(), answer.size()) : answer.size();
        const bool ok = parser.feed(answer.first(n));
        check(ok == (parser.state() != HttpResponseParser::State::Failed), "feed's result and state disagree");
        answer = answer.sliced(n);
    }
    const HttpResponseParser::State before = parser.state();
    parser.endOfStream();
    if (before == HttpResponseParser::State::Done || before == HttpResponseParser::State::Failed)
        check(parser.state() == before, "the end of the stream changed a finished answer");
    check(parser.state() == HttpResponseParser::State::Done || parser.state() == HttpResponseParser::State::Failed,
        "unfinished after the end of the stream");
    check((parser.state() == HttpResponseParser::State::Failed) == !parser.error().isEmpty(),
        "error text and state disagree");

    // Whatever follows a finished answer is not read.
    if (parser.isDone()) {
        const qsizetype bodySize = run.body.size();
        check(parser.feed("HTTP/1.1 200 OK\r\n\r\nmore"), "a finished parser refused more bytes");
        check(parser.isDone() && run.body.size() == bodySize, "a finished parser took more bytes");
    }

    run.state = parser.state();
    run.head = parser.head();
    run.error = parser.error();
    run.stoppedBySink = parser.stoppedBySink();
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint32_t seed = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
        | std::uint32_t(data[3]) << 24;
    const QByteArrayView answer(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    const Run whole = parse(answer, seed, false);
    const Run pieces = parse(answer, seed, true);
    check(whole.state == pieces.state, "whole and pieces end differently");
    check(whole.error == pieces.error, "whole and pieces fail differently");
    check(!whole.stoppedBySink && !pieces.stoppedBySink, "a sink that took everything stopped the parser");
    if (whole.state == HttpResponseParser::State::Done) {
        check(whole.head.status == pieces.head.status, "whole and pieces read different statuses");
        check(whole.head.headers == pieces.head.headers, "whole and pieces read different headers");
        check(whole.body == pieces.body, "whole and pieces deliver different bodies");
        check(whole.head.status >= 200 && whole.head.status <= 999, "an interim status as the answer");
        const QByteArray length = whole.head.header("content-length");
        if (!length.isEmpty() && !whole.head.header("transfer-encoding").toLower().contains("chunked")
            && whole.head.status != 204 && whole.head.status != 304)
            check(whole.body.size() == length.toLongLong(), "body and Content-Length disagree");

        // A sink that refuses part way stops the parser there, and only there.
        if (!whole.body.isEmpty()) {
            const qsizetype limit = qsizetype(seed % std::uint32_t(whole.body.size()));
            const Run refused = parse(answer, seed, true, limit);
            check(refused.state == HttpResponseParser::State::Failed, "a refused body still finished");
            check(refused.stoppedBySink, "a refusal not reported as the sink's");
            check(
                refused.body.size() <= limit && whole.body.startsWith(refused.body), "bytes delivered past a refusal");
        }
    }
    return 0;
}
