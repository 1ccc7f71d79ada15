#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace store {

/// What the log line of one request will say. Each connection keeps one;
/// the store request leaves here what only it knows (the action and the
/// store path).
struct RequestRecord {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool started = true;
    std::string action;
    std::string storePath;
    bool hasPath = false;
    std::uint64_t bytesIn = 0; ///< request body bytes read
    std::uint64_t bytesOut = 0; ///< file bytes sent by a download
};

/// One line without its line break: UTC time, action, store path (quoted,
/// hidden characters escaped, each cut after 256 bytes with its length
/// given, as in "aaa…(65536 bytes)"), status, body bytes in and out, milliseconds.
/// Fields nobody recorded are "-".
std::string formatLogLine(const RequestRecord &record, int status, std::uint64_t responseBodyBytes,
    std::chrono::system_clock::time_point now);

} // namespace store
