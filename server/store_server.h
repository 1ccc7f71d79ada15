#pragma once

#include "store_commands.h"

#include <httplib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace store {

/// The store over HTTP: cpp-httplib set up for the store's endpoint, with its
/// limits, timeouts and one log line per request.
class StoreServer
{
public:
    using LogSink = std::function<void(const std::string &line)>;

    /// `log` receives one line per request; without it they go to stderr.
    explicit StoreServer(StoreCommands commands, LogSink log = {});
    ~StoreServer();
    StoreServer(const StoreServer &) = delete;
    StoreServer &operator=(const StoreServer &) = delete;

    /// Binds `host`:`port`; port 0 takes any free port. The bound port, or -1.
    int bind(const std::string &host, int port);

    /// Serves until stop(). False when it could not serve at all.
    bool run();

    /// run() on a thread of its own, for a server inside another program.
    void start();

    /// Stops taking connections, lets the requests in progress finish, and
    /// ends run(). Safe from any thread.
    void stop();

private:
    enum class RunState { Idle, Starting, Ended };

    void _writeLogLine(const httplib::Request &request, const httplib::Response &response);

    StoreCommands _commands;
    LogSink _log;
    httplib::Server _http;
    std::atomic<RunState> _runState{RunState::Idle};
    std::thread _thread;
};

/// True for addresses only this machine reaches (127.0.0.0/8, ::1, localhost).
bool isLoopbackHost(const std::string &host);

} // namespace store
