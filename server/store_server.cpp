#include "store_server.h"

#include "request_log.h"
#include "request_reader.h"
#include "store_limits.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <list>
#include <mutex>
#include <sys/sendfile.h>
#include <thread>
#include <vector>

namespace store {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

void writeToStderr(const std::string &line)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

class Session;

// What the acceptor and every connection share; it outlives them all.
struct Shared {
    Shared(StoreCommands c, StoreServer::LogSink l)
        : commands(std::move(c))
        , log(std::move(l))
    {
        commands.stopWhen(giveUp);
    }

    StoreCommands commands;
    HostPolicy policy;
    StoreServer::LogSink log;
    Capacity capacity = currentCapacity();
    UploadSlots uploads{capacity.uploads};
    net::thread_pool *disk = nullptr; ///< the engine's
    std::atomic<int> connections{0};
    std::atomic<int> lingering{0}; ///< answered, dropping the rest: not counted in `connections`
    std::atomic<bool> stopping{false};
    std::atomic<bool> giveUp{false}; ///< long disk work ends between entries
    std::mutex mutex;
    std::list<std::weak_ptr<Session>> sessions;
};

constexpr std::uint64_t sendfileTurnBytes = 8 * 1024 * 1024;
constexpr std::size_t writePieceBytes = 256 * 1024;

// One connection, one request: read, run, answer, close. Every handler runs
// on the connection's strand and blocks on nothing; the command itself runs
// on a disk worker, which hands the answer back to the strand.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, std::shared_ptr<Shared> shared)
        : _stream(std::move(socket))
        , _shared(std::move(shared))
        , _reader(_shared->commands, _shared->policy, _shared->uploads)
        , _writeTimer(_stream.get_executor())
    {
        ++_shared->connections;
    }

    ~Session()
    {
        const std::lock_guard lock(_shared->mutex);
        _shared->sessions.erase(_registered);
        --(_lingering ? _shared->lingering : _shared->connections);
    }

    void start()
    {
        {
            const std::lock_guard lock(_shared->mutex);
            _registered = _shared->sessions.insert(_shared->sessions.end(), weak_from_this());
        }
        _stream.expires_after(limits::headDeadline);
        _read();
    }

    // On the strand: close now, or only when no request has begun.
    void close(bool evenBusy)
    {
        if (evenBusy || !_reader.started()) {
            error_code ignored;
            _writeTimer.cancel();
            _stream.socket().close(ignored);
        }
    }

    auto executor() { return _stream.get_executor(); }

private:
    void _read()
    {
        if (_reader.headDone())
            _stream.expires_after(limits::idleDeadline);
        const std::size_t room = std::min(limits::readPieceBytes, limits::maxReadBuffer - _buffer.size());
        _stream.async_read_some(_buffer.prepare(room),
            [self = shared_from_this()](error_code ec, std::size_t read) { self->_onRead(ec, read); });
    }

    void _onRead(error_code ec, std::size_t read)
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

    void _process()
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
    // the answer then fails to go out.
    void _runCommand()
    {
        net::post(*_shared->disk, [self = shared_from_this()] {
            self->_reader.run();
            net::post(self->_stream.get_executor(), [self] {
                self->_reply = std::move(self->_reader.reply());
                self->_writeReply();
            });
        });
    }

    void _writeReply()
    {
        _out = _reply.head();
        _out += _reply.body();
        _written = 0;
        _writePiece();
    }

    // In pieces, so the deadline is per piece taken, not for the whole answer.
    void _writePiece()
    {
        if (_written == _out.size()) {
            if (_reply.download.ok())
                return _sendFile();
            _log(_reply.body().size());
            if (_reader.leftUnread())
                return _linger();
            return _close();
        }
        _stream.expires_after(limits::idleDeadline);
        const std::size_t piece = std::min(writePieceBytes, _out.size() - _written);
        net::async_write(_stream, net::buffer(_out.data() + _written, piece),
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
    void _sendFile()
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

    void _waitWritable()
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

    void _log(std::uint64_t bodyBytes)
    {
        if (_logged)
            return;
        _logged = true;
        RequestRecord &record = _reader.record();
        _shared->log(formatLogLine(record, _reply.status(), bodyBytes, std::chrono::system_clock::now()));
    }

    // The answer went out before the request had all arrived: read and drop
    // the rest for a moment, so the client reads the answer rather than a
    // reset. Outside the connection cap (refused uploads would otherwise
    // fill the room kept for commands), within a budget of its own.
    void _linger()
    {
        if (++_shared->lingering > _shared->capacity.lingering) {
            --_shared->lingering;
            return _close();
        }
        _lingering = true;
        --_shared->connections;
        error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        _stream.expires_after(limits::lingerDeadline);
        _dropInput();
    }

    void _dropInput()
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

    void _close()
    {
        error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        _stream.socket().close(ignored);
        _reply.download.fd.reset();
    }

    static constexpr std::string_view continueLine = "HTTP/1.1 100 Continue\r\n\r\n";

    beast::tcp_stream _stream;
    beast::flat_buffer _buffer{limits::maxReadBuffer};
    std::shared_ptr<Shared> _shared;
    RequestReader _reader;
    net::steady_timer _writeTimer;
    Reply _reply;
    std::string _out;
    std::size_t _written = 0;
    std::uint64_t _sent = 0;
    std::uint64_t _dropped = 0;
    bool _lingering = false;
    bool _logged = false;
    std::list<std::weak_ptr<Session>>::iterator _registered;
};

} // namespace

struct StoreServer::Engine {
    Engine(StoreCommands commands, LogSink log)
        : shared(std::make_shared<Shared>(std::move(commands), std::move(log)))
    {
        shared->disk = &disk;
        // sendfile(2) has no MSG_NOSIGNAL: a client gone mid-download must
        // not end the process.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void accept()
    {
        acceptor.async_accept(net::make_strand(io), [this](error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !acceptor.is_open())
                return;
            if (ec) {
                // Out of descriptors, most likely: pause instead of spinning.
                retryTimer.expires_after(std::chrono::milliseconds(50));
                retryTimer.async_wait([this](error_code waitError) {
                    if (!waitError)
                        accept();
                });
                return;
            }
            if (shared->connections < shared->capacity.connections && !shared->stopping) {
                std::make_shared<Session>(std::move(socket), shared)->start();
            } else {
                error_code ignored;
                socket.close(ignored);
            }
            accept();
        });
    }

    // Every session, on its own strand.
    template <typename Action> void forEachSession(Action action)
    {
        // Taken under the lock, posted outside it: the last owner of a
        // session may be this list, and its destructor takes the lock.
        std::vector<std::shared_ptr<Session>> alive;
        {
            const std::lock_guard lock(shared->mutex);
            for (const std::weak_ptr<Session> &weak : shared->sessions) {
                if (std::shared_ptr<Session> session = weak.lock())
                    alive.push_back(std::move(session));
            }
        }
        for (std::shared_ptr<Session> &session : alive)
            net::post(session->executor(), [session, action] { action(*session); });
    }

    // Polls until the last connection has gone; past the grace, cuts them off.
    void stopTick()
    {
        if (shared->connections == 0 && shared->lingering == 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= graceEnd) {
            shared->giveUp = true;
            forEachSession([](Session &session) { session.close(true); });
        }
        if (now >= graceEnd + std::chrono::milliseconds(400)) {
            io.stop();
            return;
        }
        retryTimer.expires_after(std::chrono::milliseconds(20));
        retryTimer.async_wait([this](error_code ec) {
            if (!ec)
                stopTick();
        });
    }

    net::io_context io{int(limits::ioThreads)};
    // Disk work, never on the I/O threads. Gone before `io`: the connections
    // its unfinished jobs hold close their sockets first.
    net::thread_pool disk{limits::diskThreads};
    tcp::acceptor acceptor{io};
    net::steady_timer retryTimer{io};
    std::shared_ptr<Shared> shared;
    std::string bindError;
    std::chrono::steady_clock::time_point graceEnd;
    std::thread runner;
    std::atomic<bool> running{false};
};

StoreServer::StoreServer(StoreCommands commands, LogSink log)
    : _engine(std::make_unique<Engine>(std::move(commands), log ? std::move(log) : LogSink(writeToStderr)))
{ }

StoreServer::~StoreServer()
{
    stop();
}

void StoreServer::allowHosts(std::vector<std::string> names)
{
    _engine->shared->policy.allowedNames = std::move(names);
}

const std::string &StoreServer::bindError() const
{
    return _engine->bindError;
}

int StoreServer::bind(const std::string &host, int port)
{
    Engine &engine = *_engine;
    error_code ec;
    tcp::endpoint endpoint;
    const net::ip::address address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) {
        engine.bindError = host + " is not an IP address";
        return -1;
    }
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
    // SO_REUSEADDR lets a restart bind past old TIME_WAIT connections; no
    // SO_REUSEPORT, so a second server on the same port fails here.
    engine.acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        engine.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        engine.acceptor.bind(endpoint, ec);
    if (!ec)
        engine.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        engine.bindError = ec == net::error::address_in_use
            ? std::string("the port is already in use (is another store-server running?)")
            : ec.message();
        error_code ignored;
        engine.acceptor.close(ignored);
        return -1;
    }
    engine.shared->policy.port = engine.acceptor.local_endpoint().port();
    return engine.shared->policy.port;
}

bool StoreServer::run()
{
    Engine &engine = *_engine;
    if (!engine.acceptor.is_open())
        return false;
    engine.running = true;
    // A stop that came before (during the leftover sweep, say) ends it here.
    if (engine.shared->stopping)
        return true;
    engine.accept();
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < limits::ioThreads; ++i)
        helpers.emplace_back([&engine] { engine.io.run(); });
    engine.io.run();
    for (std::thread &helper : helpers)
        helper.join();
    // Whatever the disk workers still do was cut off with its connection.
    engine.shared->giveUp = true;
    engine.disk.stop();
    engine.disk.join();
    return true;
}

std::optional<std::size_t> StoreServer::removeUploadLeftovers()
{
    const std::atomic<bool> &stopping = _engine->shared->stopping;
    if (stopping)
        return std::nullopt;
    const std::size_t removed = _engine->shared->commands.removeUploadLeftovers();
    if (stopping)
        return std::nullopt;
    return removed;
}

Capacity StoreServer::capacity() const
{
    return _engine->shared->capacity;
}

void StoreServer::start()
{
    _engine->running = true;
    _engine->runner = std::thread([this] { run(); });
}

void StoreServer::stop()
{
    Engine &engine = *_engine;
    if (engine.shared->stopping.exchange(true)) {
        // Stopping already.
    } else if (!engine.running) {
        // Nothing is served yet: only start-up work to end (run() returns at once).
        engine.shared->giveUp = true;
    } else {
        net::post(engine.io, [&engine] {
            error_code ignored;
            engine.acceptor.close(ignored);
            engine.graceEnd = std::chrono::steady_clock::now() + limits::stopGrace;
            engine.forEachSession([](Session &session) { session.close(false); });
            engine.stopTick();
        });
    }
    if (engine.runner.joinable() && engine.runner.get_id() != std::this_thread::get_id())
        engine.runner.join();
}

const StoreCommands &StoreServer::commands() const
{
    return _engine->shared->commands;
}

int StoreServer::openConnections() const
{
    return _engine->shared->connections;
}

bool isLoopbackHost(const std::string &host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

} // namespace store
