#include "store_server.h"

#include "request_log.h"
#include "store_handlers.h"
#include "store_limits.h"

#include <cstdio>
#include <mutex>

namespace store {

namespace {

void writeToStderr(const std::string &line)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

bool carriesBody(const std::string &method)
{
    // The methods cpp-httplib reads a body for.
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

} // namespace

StoreServer::StoreServer(StoreCommands commands, LogSink log)
    : _commands(std::move(commands))
    , _log(log ? std::move(log) : LogSink(writeToStderr))
{
    _http.new_task_queue = [] { return new httplib::ThreadPool(limits::workerThreads); };
    // One request per connection, as the client talks: a body refused half
    // read can't be taken for a next request, and no idle connection holds
    // a worker.
    _http.set_keep_alive_max_count(1);
    _http.set_read_timeout(limits::ioTimeoutSeconds, 0);
    _http.set_write_timeout(limits::ioTimeoutSeconds, 0);
    _http.set_payload_max_length(limits::maxPayload);

    using HandlerResponse = httplib::Server::HandlerResponse;
    _http.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
        beginRequest();
        if (carriesBody(request.method))
            return HandlerResponse::Unhandled;
        handleBodylessRequest(request, response);
        return HandlerResponse::Handled;
    });
    // Every path, so that no body is ever read whole into memory by the
    // library's fallback; the handler answers 404 or 405 itself.
    auto bodyHandler
        = [this](const httplib::Request &request, httplib::Response &response, const httplib::ContentReader &reader) {
              handleBodyRequest(_commands, request, response, reader);
          };
    _http.Post(".*", bodyHandler);
    _http.Put(".*", bodyHandler);
    _http.Patch(".*", bodyHandler);
    _http.Delete(".*", bodyHandler);

    _http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &response) {
            return fillLibraryError(response) ? HandlerResponse::Handled : HandlerResponse::Unhandled;
        }));
    _http.set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
        writeAnswer(response, errorAnswer(500, "the store failed on this request"));
    });
    _http.set_logger([this](const httplib::Request &request, const httplib::Response &response) {
        _writeLogLine(request, response);
    });
}

StoreServer::~StoreServer()
{
    stop();
}

int StoreServer::bind(const std::string &host, int port)
{
    if (port == 0)
        return _http.bind_to_any_port(host);
    return _http.bind_to_port(host, port) ? port : -1;
}

bool StoreServer::run()
{
    _runState = RunState::Starting;
    const bool served = _http.listen_after_bind();
    _runState = RunState::Ended;
    return served;
}

void StoreServer::start()
{
    _runState = RunState::Starting;
    _thread = std::thread([this] { run(); });
}

void StoreServer::stop()
{
    // cpp-httplib's stop() does nothing until its loop runs; don't let a
    // stop that comes right after start() be lost.
    while (_runState == RunState::Starting && !_http.is_running())
        std::this_thread::yield();
    _http.stop();
    if (_thread.joinable())
        _thread.join();
}

void StoreServer::_writeLogLine(const httplib::Request &, const httplib::Response &response)
{
    RequestRecord &record = currentRequest();
    _log(formatLogLine(record, response.status, response.body.size(), std::chrono::system_clock::now()));
    record = RequestRecord();
}

bool isLoopbackHost(const std::string &host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

} // namespace store
