#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace store {

/// What the log line of the request being handled on this thread will say.
/// cpp-httplib runs a request's routing, handler, content provider and
/// logger on one worker thread, so the handler leaves here what only it
/// knows (the action and the store path).
struct RequestRecord {
    std::chrono::steady_clock::time_point start;
    bool started = false;
    std::string action;
    std::string storePath;
    bool hasPath = false;
    std::uint64_t bytesIn = 0; ///< request body bytes read
    std::uint64_t bytesOut = 0; ///< file bytes sent by a download
};

/// The record of this thread's request.
RequestRecord &currentRequest();

/// Starts a fresh record for the request about to be routed.
void beginRequest();

/// One line without its line break: UTC time, action, store path (quoted,
/// control characters escaped), status, body bytes in and out, milliseconds.
/// Fields nobody recorded are "-".
std::string formatLogLine(const RequestRecord &record, int status, std::uint64_t responseBodyBytes,
    std::chrono::system_clock::time_point now);

} // namespace store
