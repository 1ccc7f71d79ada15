#pragma once

#include "request_reader.h"
#include "store_limits.h"
#include "store_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace store {

class Connection;

/// What the acceptor and every connection share; it outlives them all.
struct ServerState {
    ServerState(StoreCommands c, StoreServer::LogSink l)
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
    boost::asio::thread_pool *quickLane = nullptr; ///< the engine's
    boost::asio::thread_pool *heavyLane = nullptr; ///< the engine's
    std::shared_ptr<AnswerBudget> answers = std::make_shared<AnswerBudget>(limits::answerBudgetBytes);
    std::atomic<int> connections{0};
    std::atomic<int> lingering{0}; ///< answered, dropping the rest: not counted in `connections`
    std::atomic<bool> stopping{false};
    std::atomic<bool> giveUp{false}; ///< long disk work ends between entries
    std::mutex mutex;
    std::list<std::weak_ptr<Connection>> registered; ///< every connection, for a stop to reach
};

/// One connection, one request: read, run, answer, close. Every handler runs
/// on the connection's strand and blocks on nothing; the command itself runs
/// on a disk worker (in the lane it belongs to), which hands the answer back
/// to the strand.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerState> state);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void start();

    /// On the strand: close now, or only when no request has begun.
    void close(bool evenBusy);

    auto executor() { return _stream.get_executor(); }

private:
    using error_code = boost::system::error_code;

    void _read();
    void _onRead(error_code ec, std::size_t read);
    void _process();
    void _runCommand();
    void _runOnHeavyLane();
    void _answerFromLane();
    void _writeReply();
    void _writePiece();
    void _sendFile();
    void _waitWritable();
    void _log(std::uint64_t bodyBytes);
    void _linger();
    void _dropInput();
    void _close();

    boost::beast::tcp_stream _stream;
    boost::beast::flat_buffer _buffer{limits::maxReadBuffer};
    std::shared_ptr<ServerState> _state;
    RequestReader _reader;
    boost::asio::steady_timer _writeTimer;
    Reply _reply;
    std::string _head;
    std::size_t _written = 0;
    std::uint64_t _sent = 0;
    std::uint64_t _dropped = 0;
    bool _lingering = false;
    bool _logged = false;
    std::list<std::weak_ptr<Connection>>::iterator _registered;
};

} // namespace store
