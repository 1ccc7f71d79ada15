#pragma once

#include "store_answer.h"
#include "store_commands.h"

#include <string>
#include <string_view>

namespace store {

/// The answer to one request, ready to be written. Every answer closes its
/// connection: the client sends one request per connection.
struct Reply {
    Answer answer; ///< the JSON answer, unless this is a download
    OpenedFile download; ///< when ok(): status 200 and the file's bytes, read from its descriptor
    bool allowPost = false; ///< a 405 names the method that works

    int status() const { return download.ok() ? 200 : answer.status; }
    /// The status line and fields, with the empty line that ends them.
    std::string head() const;
    /// Bytes after the head: the JSON document, empty for a download.
    const std::string &body() const;
};

/// An error reply the engine makes itself (a head too large, a timeout).
Reply errorReply(int status, std::string_view message);

} // namespace store
