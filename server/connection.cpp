#include "connection.h"

#include "work_lanes.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace store {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

constexpr std::uint64_t sendfileTurnBytes = 8 * 1024 * 1024;
constexpr std::size_t writePieceBytes = 256 * 1024;
constexpr std::string_view continueLine = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

Connection::Connection(tcp::socket socket, std::shared_ptr<ServerState> state)
    : _stream(std::move(socket))
    , _state(std::move(state))
    , _reader(_state->commands, _state->policy, _state->uploads)
    , _writeTimer(_stream.get_executor())
{
    ++_state->connections;
}

Connection::~Connection()
{
    const std::lock_guard lock(_state->mutex);
    _state->registered.erase(_registered);
    --(_lingering ? _state->lingering : _state->connections);
}

void Connection::start()
{
    {
        const std::lock_guard lock(_state->mutex);
        _registered = _state->registered.insert(_state->registered.end(), weak_from_this());
    }
    _stream.expires_after(limits::headDeadline);
    _read();
}

void Connection::close(bool evenBusy)
{
    if (evenBusy || !_reader.started()) {
        error_code ignored;
        _writeTimer.cancel();
        _stream.socket().close(ignored);
    }
}

void Connection::_read()
{
    if (_reader.headDone())
        _stream.expires_after(limits::idleDeadline);
    const std::size_t room = std::min(limits::readPieceBytes, limits::maxReadBuffer - _buffer.size());
    _stream.async_read_some(_buffer.prepare(room),
        [self = shared_from_this()](error_code ec, std::size_t read) { self->_onRead(ec, read); });
}

void Connection::_onRead(error_code ec, std::size_t read)
{
    if (ec) {
        // A deadline closes the socket (tcp_stream does): nothing more
        // is written, the log line says why it ended.
        if (std::optional<Reply> reply = _reader.end(ec == beast::error::timeout)) {
            _reply = std::move(*reply);
            _log(0);
        }
        return _close();
    }
    _buffer.commit(read);
    _process();
}

void Connection::_process()
{
    std::size_t used = 0;
    const auto step = _reader.feed(static_cast<const char *>(_buffer.data().data()), _buffer.size(), used);
    _buffer.consume(used);
    switch (step) {
    case RequestReader::Step::More:
        return _read();
    case RequestReader::Step::Continue:
        _stream.expires_after(limits::idleDeadline);
        return net::async_write(
            _stream, net::buffer(continueLine), [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec)
                    return self->_onRead(ec, 0);
                self->_process();
            });
    case RequestReader::Step::Run:
        return _runCommand();
    case RequestReader::Step::Reply:
        _reply = std::move(_reader.reply());
        return _writeReply();
    }
}

// Nothing is read or written meanwhile; a stop may close the socket, and
// the answer then fails to go out. Every command starts on the quick lane,
// except a big upload's flush, which waits on the disk for as long as the
// file is big; one that turns out big goes on in the heavy lane.
void Connection::_runCommand()
{
    if (_reader.flushesBigUpload())
        return _runOnHeavyLane();
    net::post(*_state->quickLane, [self = shared_from_this()] {
        try {
            const QuickLaneTurn turn;
            self->_reader.run();
        } catch (const MovesToHeavyLane &) {
            return self->_runOnHeavyLane();
        }
        self->_answerFromLane();
    });
}

void Connection::_runOnHeavyLane()
{
    net::post(*_state->heavyLane, [self = shared_from_this()] {
#ifdef __linux__
        // Once for each of the lane's threads (Linux sets a nice value per thread).
        static thread_local const bool lowered = ::setpriority(PRIO_PROCESS, ::gettid(), 10) == 0;
        (void)lowered;
#endif
        self->_reader.run();
        self->_answerFromLane();
    });
}

void Connection::_answerFromLane()
{
    net::post(_stream.get_executor(), [self = shared_from_this()] {
        self->_reply = std::move(self->_reader.reply());
        self->_writeReply();
    });
}

// The head, then the answer's bytes where they are (a big listing is not
// copied once more).
void Connection::_writeReply()
{
    _head = _reply.head();
    _written = 0;
    _writePiece();
}

// In pieces, so the deadline is per piece taken, not for the whole answer.
void Connection::_writePiece()
{
    const std::string &body = _reply.body();
    const std::size_t total = _head.size() + body.size();
    if (_written == total) {
        if (_reply.download.ok())
            return _sendFile();
        _log(body.size());
        if (_reader.leftUnread())
            return _linger();
        return _close();
    }
    _stream.expires_after(limits::idleDeadline);
    const bool inHead = _written < _head.size();
    const char *from = inHead ? _head.data() + _written : body.data() + (_written - _head.size());
    const std::size_t piece = std::min(writePieceBytes, inHead ? _head.size() - _written : total - _written);
    net::async_write(_stream, net::buffer(from, piece),
        [self = shared_from_this()](error_code ec, std::size_t written) {
            if (ec) {
                self->_log(self->_reply.body().size());
                return self->_close();
            }
            self->_written += written;
            self->_writePiece();
        });
}

// The file's bytes go from its descriptor to the socket in the kernel.
void Connection::_sendFile()
{
    const std::uint64_t size = _reply.download.size;
    tcp::socket &socket = _stream.socket();
    error_code ec;
    socket.native_non_blocking(true, ec);
    std::uint64_t turn = 0;
    while (_sent < size && turn < sendfileTurnBytes && !ec) {
        off_t offset = static_cast<off_t>(_sent);
        const ssize_t sent = ::sendfile(socket.native_handle(), _reply.download.fd.get(), &offset,
            static_cast<std::size_t>(std::min<std::uint64_t>(size - _sent, sendfileTurnBytes)));
        if (sent > 0) {
            _sent += std::uint64_t(sent);
            turn += std::uint64_t(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            return _waitWritable();
        } else {
            break; // an error, or the file shrank: cut the answer short rather than pad it
        }
    }
    if (_sent < size && turn >= sendfileTurnBytes) {
        // Let the other connections on this thread have their turn.
        return net::post(_stream.get_executor(), [self = shared_from_this()] { self->_sendFile(); });
    }
    _log(_sent);
    _close();
}

void Connection::_waitWritable()
{
    _writeTimer.expires_after(limits::idleDeadline);
    _writeTimer.async_wait([self = shared_from_this()](error_code ec) {
        if (!ec)
            self->close(true);
    });
    _stream.socket().async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code ec) {
        self->_writeTimer.cancel();
        if (ec) {
            self->_log(self->_sent);
            return self->_close();
        }
        self->_sendFile();
    });
}

void Connection::_log(std::uint64_t bodyBytes)
{
    if (_logged)
        return;
    _logged = true;
    RequestRecord &record = _reader.record();
    _state->log(formatLogLine(record, _reply.status(), bodyBytes, std::chrono::system_clock::now()));
}

// The answer went out before the request had all arrived: read and drop
// the rest for a moment, so the client reads the answer rather than a
// reset. Outside the connection cap (refused uploads would otherwise
// fill the room kept for commands), within a budget of its own.
void Connection::_linger()
{
    _reply.answer = Answer{_reply.answer.status, {}, {}};
    if (++_state->lingering > _state->capacity.lingering) {
        --_state->lingering;
        return _close();
    }
    _lingering = true;
    --_state->connections;
    error_code ignored;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    _stream.expires_after(limits::lingerDeadline);
    _dropInput();
}

void Connection::_dropInput()
{
    _buffer.consume(_buffer.size());
    _stream.async_read_some(
        _buffer.prepare(limits::readPieceBytes), [self = shared_from_this()](error_code ec, std::size_t read) {
            self->_dropped += read;
            if (ec || self->_dropped > limits::maxLingerBytes)
                return self->_close();
            self->_buffer.commit(read);
            self->_dropInput();
        });
}

void Connection::_close()
{
    // The answer's part of the budget goes back before the client sees the end.
    _reply.answer = Answer{_reply.answer.status, {}, {}};
    error_code ignored;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    _stream.socket().close(ignored);
    _reply.download.fd.reset();
}

} // namespace store
