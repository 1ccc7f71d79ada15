#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace store {

/// A multipart/form-data body read as it streams in, in pieces of any size.
/// Part headers are bounded (limits::maxPartHeaderBytes); part content is
/// passed on as it arrives and never held. A linear scan: no regex, no
/// backtracking.
class MultipartParser
{
public:
    struct Handler {
        /// A part begins: its content-disposition name and filename (empty
        /// when absent). False stops the parse.
        std::function<bool(std::string_view name, std::string_view fileName)> beginPart;
        /// Bytes of the current part. False stops the parse.
        std::function<bool(const char *data, std::size_t size)> partData;
    };

    /// `boundary` as given in the content type (1 to 70 characters).
    MultipartParser(std::string_view boundary, Handler handler);

    /// The boundary parameter of a multipart/form-data content type, quotes
    /// removed; empty when missing or not 1 to 70 characters long.
    static std::string boundaryOf(std::string_view contentType);

    /// Takes the next bytes of the body. False once the body is malformed
    /// or a handler said stop; later calls do nothing.
    bool feed(const char *data, std::size_t size);

    /// True once the closing boundary line has been read.
    bool complete() const { return _state == State::Epilogue; }
    bool failed() const { return _state == State::Failed; }

private:
    enum class State { Preamble, AfterDelimiter, Headers, Data, Epilogue, Failed };

    std::size_t _scanContent(const char *data, std::size_t size);
    std::size_t _afterDelimiter(const char *data, std::size_t size);
    std::size_t _headers(const char *data, std::size_t size);
    bool _emit(const char *data, std::size_t size);
    bool _startPart();
    void _fail() { _state = State::Failed; }

    std::string _delimiter; ///< CR LF "--" boundary
    Handler _handler;
    State _state = State::Preamble;
    std::string _pending; ///< a delimiter's start, split between two pieces
    std::string _headerBlock;
    int _paddingBytes = 0;
};

} // namespace store
