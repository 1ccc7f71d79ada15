#include "engine.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <csignal>
#include <vector>

namespace store {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

StoreServer::Engine::Engine(StoreCommands commands, LogSink log)
    : state(std::make_shared<ServerState>(std::move(commands), std::move(log)))
{
    state->quickLane = &quickLane;
    state->heavyLane = &heavyLane;
    state->commands.limitAnswers(state->answers);
    // sendfile(2) has no MSG_NOSIGNAL: a client gone mid-download must
    // not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

int StoreServer::Engine::bind(const std::string &host, int port)
{
    error_code ec;
    tcp::endpoint endpoint;
    const net::ip::address address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) {
        bindError = host + " is not an IP address";
        return -1;
    }
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
    // SO_REUSEADDR lets a restart bind past old TIME_WAIT connections; no
    // SO_REUSEPORT, so a second server on the same port fails here.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        bindError = ec == net::error::address_in_use
            ? std::string("the port is already in use (is another store-server running?)")
            : ec.message();
        error_code ignored;
        acceptor.close(ignored);
        return -1;
    }
    state->policy.port = acceptor.local_endpoint().port();
    return state->policy.port;
}

bool StoreServer::Engine::run()
{
    if (!acceptor.is_open())
        return false;
    running = true;
    // A stop that came before (during the leftover sweep, say) ends it here.
    if (state->stopping)
        return true;
    accept();
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < limits::ioThreads; ++i)
        helpers.emplace_back([this] { io.run(); });
    io.run();
    for (std::thread &helper : helpers)
        helper.join();
    // Whatever the disk workers still do was cut off with its connection.
    state->giveUp = true;
    quickLane.stop();
    heavyLane.stop();
    quickLane.join();
    heavyLane.join();
    return true;
}

void StoreServer::Engine::start()
{
    running = true;
    runner = std::thread([this] { run(); });
}

void StoreServer::Engine::stop()
{
    if (state->stopping.exchange(true)) {
        // Stopping already.
    } else if (!running) {
        // Nothing is served yet: only start-up work to end (run() returns at once).
        state->giveUp = true;
    } else {
        net::post(io, [this] {
            error_code ignored;
            acceptor.close(ignored);
            graceEnd = std::chrono::steady_clock::now() + limits::stopGrace;
            forEachConnection([](Connection &connection) { connection.close(false); });
            stopTick();
        });
    }
    if (runner.joinable() && runner.get_id() != std::this_thread::get_id())
        runner.join();
}

std::optional<std::size_t> StoreServer::Engine::removeUploadLeftovers()
{
    const std::atomic<bool> &stopping = state->stopping;
    if (stopping)
        return std::nullopt;
    const std::size_t removed = state->commands.removeUploadLeftovers();
    if (stopping)
        return std::nullopt;
    return removed;
}

void StoreServer::Engine::accept()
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
        if (state->connections < state->capacity.connections && !state->stopping) {
            std::make_shared<Connection>(std::move(socket), state)->start();
        } else {
            error_code ignored;
            socket.close(ignored);
        }
        accept();
    });
}

template <typename Action> void StoreServer::Engine::forEachConnection(Action action)
{
    // Taken under the lock, posted outside it: the last owner of a
    // connection may be this list, and its destructor takes the lock.
    std::vector<std::shared_ptr<Connection>> alive;
    {
        const std::lock_guard lock(state->mutex);
        for (const std::weak_ptr<Connection> &weak : state->registered) {
            if (std::shared_ptr<Connection> connection = weak.lock())
                alive.push_back(std::move(connection));
        }
    }
    for (std::shared_ptr<Connection> &connection : alive)
        net::post(connection->executor(), [connection, action] { action(*connection); });
}

void StoreServer::Engine::stopTick()
{
    if (state->connections == 0 && state->lingering == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= graceEnd) {
        state->giveUp = true;
        forEachConnection([](Connection &connection) { connection.close(true); });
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

} // namespace store
