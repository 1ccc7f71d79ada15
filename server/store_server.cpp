/*
 * Puts a small public interface over the Engine that each StoreServer creates and owns. Calls are
 * passed on to it, while the host policy, capacity, connection count and answer memory limit are
 * reached through its shared state.
 */
#include "store_server.h"

#include "engine.h"

#include <cstdio>
#include <mutex>

namespace store {

namespace {

void writeToStderr(const std::string &line)
{
    // Keeps lines logged from different threads from mixing.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

// An empty sink falls back to stderr.
StoreServer::StoreServer(StoreCommands commands, LogSink log)
    : _engine(std::make_unique<Engine>(std::move(commands), log ? std::move(log) : LogSink(writeToStderr)))
{ }

StoreServer::~StoreServer()
{
    // Also runs after an explicit stop(), so the engine must accept being stopped twice.
    stop();
}

void StoreServer::allowHosts(std::vector<std::string> names)
{
    _engine->state->policy.allowedNames = std::move(names);
}

int StoreServer::bind(const std::string &host, int port)
{
    return _engine->bind(host, port);
}

const std::string &StoreServer::bindError() const
{
    return _engine->bindError;
}

std::optional<std::size_t> StoreServer::removeUploadLeftovers()
{
    return _engine->removeUploadLeftovers();
}

bool StoreServer::run()
{
    return _engine->run();
}

void StoreServer::start()
{
    _engine->start();
}

void StoreServer::stop()
{
    _engine->stop();
}

Capacity StoreServer::capacity() const
{
    return _engine->state->capacity;
}

int StoreServer::openConnections() const
{
    return _engine->state->connections;
}

const StoreCommands &StoreServer::commands() const
{
    return _engine->state->commands;
}

bool isLoopbackHost(const std::string &host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

void StoreServer::limitAnswerMemory(std::size_t bytes)
{
    _engine->state->answers->setLimit(bytes);
}

} // namespace store
