#pragma once

#include "store_capacity.h"
#include "store_commands.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

/// The store over HTTP: an asynchronous engine (Boost.Asio and Beast) on two
/// I/O threads, with the commands' disk work in two lanes of its own (a
/// quick one no big folder can fill, and a heavy one).
/// Every connection is one request; its head must arrive within 10 s, its
/// body may pause up to 30 s; connections and uploads are capped (see
/// capacity()): further connections are closed at once, further uploads
/// answered 503. One log line per request.
class StoreServer
{
public:
    using LogSink = std::function<void(const std::string &line)>;

    /// `log` receives one line per request; without it they go to stderr.
    explicit StoreServer(StoreCommands commands, LogSink log = {});
    ~StoreServer();
    StoreServer(const StoreServer &) = delete;
    StoreServer &operator=(const StoreServer &) = delete;

    /// Host names answered besides IP address literals and "localhost".
    void allowHosts(std::vector<std::string> names);

    /// Binds `host`:`port` (the port is this server's alone); port 0 takes
    /// any free port. The bound port, or -1 with bindError() saying why.
    int bind(const std::string &host, int port);
    const std::string &bindError() const;

    /// Removes the temporary files uploads left behind, on the calling
    /// thread; call it before run(). How many went; nothing when stop() came
    /// first or meanwhile (the sweep then ends between two entries).
    std::optional<std::size_t> removeUploadLeftovers();

    /// Serves until stop(); at once when stop() came before. False when it
    /// could not serve at all.
    bool run();

    /// run() on a thread of its own, for a server inside another program.
    void start();

    /// Stops taking connections at once, closes idle ones, gives requests in
    /// progress a few seconds, cuts off the rest (a delete ends between two
    /// entries), and returns once run() has ended (within 5 s). Before run()
    /// it ends the leftover sweep and makes run() return at once. Safe from
    /// any thread but the server's own.
    void stop();

    /// The caps on connections and uploads, sized from the descriptors the
    /// process may open when the server was made.
    Capacity capacity() const;

    /// Connections open now.
    int openConnections() const;

    /// Bytes that big listing answers in flight may hold together (see
    /// limits::answerBudgetBytes); past them a listing is answered 503.
    void limitAnswerMemory(std::size_t bytes);

    const StoreCommands &commands() const;

private:
    struct Engine;
    std::unique_ptr<Engine> _engine;
};

/// True for addresses only this machine reaches (127.0.0.0/8, ::1, localhost).
bool isLoopbackHost(const std::string &host);

} // namespace store
