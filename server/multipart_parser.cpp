#include "multipart_parser.h"

#include "store_limits.h"

#include <algorithm>
#include <cstring>

namespace store {

namespace {

struct Match {
    std::size_t pos; ///< where the delimiter, or its start at the very end, begins; the size when nowhere
    bool whole;
};

// Every candidate is a CR found by memchr and compared once: linear in the
// input whatever it holds.
Match findDelimiter(const char *data, std::size_t size, std::string_view delimiter)
{
    std::size_t from = 0;
    while (from < size) {
        const void *found = std::memchr(data + from, '\r', size - from);
        if (!found)
            break;
        const std::size_t at = static_cast<const char *>(found) - data;
        const std::size_t available = size - at;
        if (available >= delimiter.size()) {
            if (std::memcmp(data + at, delimiter.data(), delimiter.size()) == 0)
                return {at, true};
        } else if (std::memcmp(data + at, delimiter.data(), available) == 0) {
            return {at, false};
        }
        from = at + 1;
    }
    return {size, false};
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The quote that ends a quoted value: the first one followed by nothing but
// blanks up to a ';' or the end. A file name may hold quotes of its own
// ("say "hi".txt" from a client that sends them as they are).
std::size_t closingQuote(std::string_view value, std::size_t from)
{
    for (std::size_t quote = value.find('"', from); quote != std::string_view::npos;
         quote = value.find('"', quote + 1)) {
        std::size_t next = quote + 1;
        while (next < value.size() && (value[next] == ' ' || value[next] == '\t'))
            ++next;
        if (next == value.size() || value[next] == ';')
            return quote;
    }
    return std::string_view::npos;
}

// The "; key=value" parameters after a header value's first token, values
// quoted or not (no escapes inside quotes: the client writes a quote as
// %22). False when a quoted value is not closed. Linear in the text.
template <typename Visit> bool forEachParameter(std::string_view value, Visit visit)
{
    std::size_t at = value.find(';');
    while (at < value.size()) {
        ++at; // the ';'
        const std::size_t keyEnd = value.find_first_of("=;", at);
        const std::string_view key = trimmed(value.substr(at, keyEnd - at));
        if (keyEnd == std::string_view::npos || value[keyEnd] == ';') {
            at = keyEnd;
            continue;
        }
        std::size_t valueStart = keyEnd + 1;
        while (valueStart < value.size() && (value[valueStart] == ' ' || value[valueStart] == '\t'))
            ++valueStart;
        std::string_view parameter;
        if (valueStart < value.size() && value[valueStart] == '"') {
            const std::size_t close = closingQuote(value, valueStart + 1);
            if (close == std::string_view::npos)
                return false;
            parameter = value.substr(valueStart + 1, close - valueStart - 1);
            at = value.find(';', close);
        } else {
            at = value.find(';', valueStart);
            parameter = trimmed(value.substr(valueStart, at - valueStart));
        }
        visit(key, parameter);
    }
    return true;
}

} // namespace

MultipartParser::MultipartParser(std::string_view boundary, Handler handler)
    : _delimiter("\r\n--" + std::string(boundary))
    , _handler(std::move(handler))
    , _pending("\r\n") // the first boundary line has no line break before it
{ }

std::string MultipartParser::boundaryOf(std::string_view contentType)
{
    std::string boundary;
    bool seen = false;
    const bool closed = forEachParameter(contentType, [&](std::string_view key, std::string_view value) {
        if (!seen && equalsIgnoringCase(key, "boundary")) {
            boundary = value;
            seen = true;
        }
    });
    if (!closed || boundary.empty() || boundary.size() > 70)
        return {};
    return boundary;
}

bool MultipartParser::feed(const char *data, std::size_t size)
{
    while (size > 0 && _state != State::Failed) {
        std::size_t used = 0;
        switch (_state) {
        case State::Preamble:
        case State::Data:
            used = _scanContent(data, size);
            break;
        case State::AfterDelimiter:
            used = _afterDelimiter(data, size);
            break;
        case State::Headers:
            used = _headers(data, size);
            break;
        case State::Epilogue:
            used = size; // after the closing line: ignored
            break;
        case State::Failed:
            break;
        }
        data += used;
        size -= used;
    }
    return _state != State::Failed;
}

bool MultipartParser::_emit(const char *data, std::size_t size)
{
    if (_state != State::Data || size == 0)
        return true; // the preamble is dropped
    if (!_handler.partData(data, size)) {
        _fail();
        return false;
    }
    return true;
}

std::size_t MultipartParser::_scanContent(const char *data, std::size_t size)
{
    if (!_pending.empty()) {
        // Whatever was held back, joined with enough new bytes to decide.
        const std::size_t take = std::min(size, _delimiter.size());
        std::string joined = _pending;
        joined.append(data, take);
        const Match match = findDelimiter(joined.data(), joined.size(), _delimiter);
        if (match.whole) {
            const std::size_t used = match.pos + _delimiter.size() - _pending.size();
            _pending.clear();
            if (_emit(joined.data(), match.pos))
                _state = State::AfterDelimiter;
            return used;
        }
        if (match.pos < _pending.size()) {
            // Still undecided; this can only happen when all of `data` fits in `joined`.
            if (_emit(joined.data(), match.pos))
                _pending = joined.substr(match.pos);
            return take;
        }
        const std::string held = std::move(_pending);
        _pending.clear();
        _emit(held.data(), held.size());
        return 0; // now scan `data` itself
    }
    const Match match = findDelimiter(data, size, _delimiter);
    if (!_emit(data, match.pos))
        return size;
    if (match.whole) {
        _state = State::AfterDelimiter;
        return match.pos + _delimiter.size();
    }
    _pending.assign(data + match.pos, size - match.pos);
    return size;
}

std::size_t MultipartParser::_afterDelimiter(const char *data, std::size_t size)
{
    // "--" closes the body; otherwise optional padding, then CR LF.
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (_headerBlock.empty()) {
            if (c == '-' || c == '\r') {
                _headerBlock = c;
            } else if ((c == ' ' || c == '\t') && ++_paddingBytes <= 64) {
                continue;
            } else {
                _fail();
                return size;
            }
        } else if (_headerBlock == "-" && c == '-') {
            _headerBlock.clear();
            _state = State::Epilogue;
            return i + 1;
        } else if (_headerBlock == "\r" && c == '\n') {
            _headerBlock = "\r\n"; // the header block starts after this line break
            _paddingBytes = 0;
            _state = State::Headers;
            return i + 1;
        } else {
            _fail();
            return size;
        }
    }
    return size;
}

std::size_t MultipartParser::_headers(const char *data, std::size_t size)
{
    const std::size_t before = _headerBlock.size();
    const std::size_t room = limits::maxPartHeaderBytes + 4 - std::min(before, limits::maxPartHeaderBytes + 4);
    const std::size_t take = std::min(size, room);
    _headerBlock.append(data, take);
    const std::size_t end = _headerBlock.find("\r\n\r\n", before < 3 ? 0 : before - 3);
    if (end == std::string::npos) {
        if (_headerBlock.size() > limits::maxPartHeaderBytes)
            _fail();
        return take;
    }
    const std::size_t used = end + 4 - before;
    _headerBlock.resize(end);
    if (_startPart())
        _state = State::Data;
    _headerBlock.clear();
    return used;
}

bool MultipartParser::_startPart()
{
    std::string name;
    std::string fileName;
    bool disposition = false;
    std::string_view block = _headerBlock;
    while (!block.empty()) {
        // Every line, the first included, starts with the line break before it.
        block.remove_prefix(2);
        const std::size_t lineEnd = std::min(block.find("\r\n"), block.size());
        const std::string_view line = block.substr(0, lineEnd);
        block.remove_prefix(lineEnd);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            _fail();
            return false;
        }
        if (disposition || !equalsIgnoringCase(trimmed(line.substr(0, colon)), "content-disposition"))
            continue;
        disposition = true;
        bool nameSeen = false;
        bool fileNameSeen = false;
        const bool closed = forEachParameter(line.substr(colon + 1), [&](std::string_view key, std::string_view value) {
            if (!nameSeen && equalsIgnoringCase(key, "name")) {
                name = value;
                nameSeen = true;
            } else if (!fileNameSeen && equalsIgnoringCase(key, "filename")) {
                fileName = value;
                fileNameSeen = true;
            }
        });
        if (!closed) {
            _fail();
            return false;
        }
    }
    if (!_handler.beginPart(name, fileName)) {
        _fail();
        return false;
    }
    return true;
}

} // namespace store
