#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

/// What the store reads from a request's head: the request line and the few
/// fields it acts on. Every text is bounded by the head limit.
struct RequestHead {
    std::string method;
    std::string target;
    std::string host;
    std::string contentType;
    std::string fetchSite; ///< Sec-Fetch-Site
    std::string transferEncoding;
    int hostFields = 0;
    bool hasOrigin = false;
    bool hasFetchSite = false;
    bool hasContentEncoding = false;
    bool hasTransferEncoding = false;
    bool expectsContinue = false; ///< Expect: 100-continue
    bool hasBody = false; ///< a Content-Length above 0, or chunked
};

/// Which Host values the store answers: an IP address literal, "localhost",
/// or a name given with --allow-host, each with the listening port (or
/// without one when that is 80).
struct HostPolicy {
    int port = 0;
    std::vector<std::string> allowedNames;
};

} // namespace store
