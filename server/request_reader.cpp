/*
 * Turns the bytes of one request into a reply. feed() pushes them through a Beast parser whose
 * callbacks fill the RequestHead and pass body bytes on to the StoreRequest. Once the head is
 * complete, _afterHead() decides whether the body is read at all. The stage moves from Head,
 * possibly through Body, to Done, and the returned Step tells the caller what to do next. A
 * complete request gets its reply only in run(); one that fails or is cut short has it at once.
 */
#include "request_reader.h"

#include "store_limits.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

namespace store {

namespace http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

namespace {

bool equalsIgnoringCase(string_view a, string_view b)
{
    return boost::beast::iequals(a, b);
}

} // namespace

// Keeps only the fields the store acts on, counts them, and hands every
// body byte (chunked or not) straight to the store request.
class RequestReader::Parser final : public http::basic_parser<true>
{
public:
    explicit Parser(StoreRequest &request)
        : _request(request)
    {
        // Beast enforces both limits while parsing and reports them as header_limit and
        // body_limit, which feed() turns into 431 and 413.
        header_limit(limits::maxHeadBytes);
        body_limit(limits::maxPayload);
    }

    RequestHead head;
    bool tooManyFields = false;
    bool stopped = false; ///< the store request wanted no more of the body

private:
    void on_request_impl(http::verb, string_view method, string_view target, int, error_code &) override
    {
        head.method = std::string(method);
        head.target = std::string(target);
    }

    // Required by the base class, but a parser made for requests doesn't get here.
    void on_response_impl(int, string_view, int, error_code &ec) override { ec = http::error::bad_version; }

    void on_field_impl(http::field name, string_view nameText, string_view value, error_code &ec) override
    {
        // Counting before the test lets exactly maxHeaderFields fields through. The error is the
        // one Beast gives for an overlong head, so tooManyFields is what lets feed() choose the
        // right message.
        if (++_fields > limits::maxHeaderFields) {
            tooManyFields = true;
            ec = http::error::header_limit;
            return;
        }
        switch (name) {
        case http::field::host:
            // A repeated Host overwrites the value but still raises the count, and
            // crossSiteRefusal() refuses any count but 1.
            ++head.hostFields;
            head.host = std::string(value);
            break;
        case http::field::content_type:
            // The first value that isn't empty stays; later Content-Type fields are ignored.
            if (head.contentType.empty())
                head.contentType = std::string(value);
            break;
        case http::field::origin:
            head.hasOrigin = true;
            break;
        case http::field::content_encoding:
            head.hasContentEncoding = true;
            break;
        case http::field::expect:
            head.expectsContinue = equalsIgnoringCase(value, "100-continue");
            break;
        case http::field::transfer_encoding:
            head.hasTransferEncoding = true;
            head.transferEncoding = std::string(value);
            break;
        default:
            if (equalsIgnoringCase(nameText, "sec-fetch-site")) {
                head.hasFetchSite = true;
                head.fetchSite = std::string(value);
            }
        }
    }

    void on_header_impl(error_code &) override { }
    void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override { }

    std::size_t on_body_impl(string_view body, error_code &ec) override
    {
        if (!_request.body(body.data(), body.size())) {
            // The error only makes Beast stop. The flag tells this case from a body that is really
            // over the limit, so that feed() keeps the store request's own reply.
            stopped = true;
            ec = http::error::body_limit;
        }
        return body.size();
    }

    void on_chunk_header_impl(std::uint64_t, string_view, error_code &) override { }

    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code &ec) override
    {
        return on_body_impl(body, ec);
    }

    void on_finish_impl(error_code &) override { }

    StoreRequest &_request;
    int _fields = 0;
};

// The parser holds a reference to _request, so _request must stay declared before _parser: it is
// then built first and destroyed last.
RequestReader::RequestReader(const StoreCommands &commands, const HostPolicy &policy, UploadSlots &uploads)
    : _request(commands, policy, uploads, _record)
    , _parser(std::make_unique<Parser>(_request))
{ }

// Defined here because unique_ptr needs the complete Parser type to delete it.
RequestReader::~RequestReader() = default;

bool RequestReader::started() const
{
    return _parser->got_some();
}

bool RequestReader::leftUnread() const
{
    return !_parser->is_done();
}

// A body that ended as it should runs its command, which may wait on the
// disk: the engine calls run() elsewhere. One that did not only needs its
// answer.
RequestReader::Step RequestReader::_finish(bool complete)
{
    _stage = Stage::Done;
    if (complete)
        return Step::Run;
    _reply = _request.finish(false);
    return Step::Reply;
}

void RequestReader::run()
{
    // If finish() throws, _reply stays as it was and run() can be called again.
    _reply = _request.finish(true);
}

// Called only before _request.begin(), so there is no begun store request to end.
RequestReader::Step RequestReader::_fail(int status, std::string_view message)
{
    _stage = Stage::Done;
    _reply = errorReply(status, message);
    return Step::Reply;
}

RequestReader::Step RequestReader::_afterHead()
{
    // Restarts the clock, so the logged time leaves out the wait for the head.
    _record.start = std::chrono::steady_clock::now();
    const RequestHead &head = _parser->head;
    // Anything but chunked alone leaves the body's length unclear (or asks
    // for a decoding the store doesn't do): never read as an empty body.
    if (head.hasTransferEncoding && !_parser->chunked())
        return _fail(400, "the body's length is unclear: Transfer-Encoding must be chunked, alone");
    if (head.hasTransferEncoding && !equalsIgnoringCase(head.transferEncoding, "chunked"))
        return _fail(501, "the store takes no transfer coding but chunked");
    // When the answer is already known, the body is not read, and leftUnread() then tells the
    // caller that some of the request may still be on its way.
    const bool readBody = _request.begin(head);
    if (!readBody || _request.answersAtOnce())
        return _finish(false);
    // A request without a body is done as soon as its head is, and can run right away.
    if (_parser->is_done())
        return _finish(true);
    _stage = Stage::Body;
    return _parser->head.expectsContinue ? Step::Continue : Step::More;
}

RequestReader::Step RequestReader::feed(const char *data, std::size_t size, std::size_t &used)
{
    used = 0;
    while (_stage != Stage::Done && used < size) {
        error_code ec;
        // Beast stops after each element, such as the head or a piece of body, hence the loop.
        // `used` grows even when put() reports an error, so the caller knows what to drop.
        const std::size_t consumed = _parser->put(boost::asio::const_buffer(data + used, size - used), ec);
        used += consumed;
        if (ec == http::error::need_more) {
            // An unfinished line (a chunk size) that fills the whole buffer.
            if (size - used >= limits::maxReadBuffer - limits::readPieceBytes / 2 && _stage == Stage::Body)
                return _finish(false);
            return Step::More;
        }
        if (ec) {
            if (_stage == Stage::Body) {
                const Step step = _finish(false);
                // finish(false) has ended the store request by now; only its reply is replaced,
                // and only when the limit was Beast's and not the store request's refusal.
                if (ec == http::error::body_limit && !_parser->stopped)
                    _reply = errorReply(413, "the request body is too large");
                return step;
            }
            // Must come before the header_limit test, since too many fields raise that same error.
            if (_parser->tooManyFields)
                return _fail(
                    431, "the request has more than " + std::to_string(limits::maxHeaderFields) + " header fields");
            if (ec == http::error::header_limit)
                return _fail(431, "the request head is longer than " + std::to_string(limits::maxHeadBytes) + " bytes");
            if (ec == http::error::body_limit)
                return _fail(413, "the request body is too large");
            return _fail(400, "the request is malformed");
        }
        if (_stage == Stage::Head && _parser->is_header_done()) {
            const Step step = _afterHead();
            // On Continue, body bytes that came along with the head stay unused, and the caller
            // hands them in again. On More, the loop goes on with them.
            if (step != Step::More)
                return step;
            continue;
        }
        if (_stage == Stage::Body && _parser->is_done())
            return _finish(true);
        // Without progress or an error, another round would do the same again and never end.
        if (consumed == 0)
            break;
    }
    return _stage == Stage::Done ? Step::Reply : Step::More;
}

std::optional<Reply> RequestReader::end(bool timedOut)
{
    if (_stage == Stage::Done)
        return std::nullopt;
    if (_stage == Stage::Head) {
        if (!started())
            return std::nullopt;
        _stage = Stage::Done;
        return timedOut ? errorReply(408, "the request head did not arrive in time")
                        : errorReply(400, "the request was cut short");
    }
    _stage = Stage::Done;
    // In the body stage a timeout and a lost connection are treated alike: the store request ends
    // as incomplete and supplies the reply.
    Reply reply = _request.finish(false);
    return reply;
}

} // namespace store
