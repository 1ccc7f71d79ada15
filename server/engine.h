#pragma once

#include "connection.h"
#include "store_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace store {

/// The acceptor, the I/O threads and the disk workers behind a StoreServer,
/// and how they start and stop; StoreServer's members say what each does.
struct StoreServer::Engine {
    Engine(StoreCommands commands, LogSink log);

    int bind(const std::string &host, int port);
    bool run();
    void start();
    void stop();
    std::optional<std::size_t> removeUploadLeftovers();

    void accept();
    /// `action` on every connection, each on its own strand.
    template <typename Action> void forEachConnection(Action action);
    /// Polls until the last connection has gone; past the grace, cuts them off.
    void stopTick();

    boost::asio::io_context io{int(limits::ioThreads)};
    // Disk work, never on the I/O threads, in two lanes (work_lanes.h). Gone
    // before `io`: the connections their unfinished jobs hold close their
    // sockets first.
    boost::asio::thread_pool quickLane{limits::quickLaneThreads};
    boost::asio::thread_pool heavyLane{limits::heavyLaneThreads};
    boost::asio::ip::tcp::acceptor acceptor{io};
    boost::asio::steady_timer retryTimer{io};
    std::shared_ptr<ServerState> state;
    std::string bindError;
    std::chrono::steady_clock::time_point graceEnd;
    std::thread runner;
    std::atomic<bool> running{false};
};

} // namespace store
