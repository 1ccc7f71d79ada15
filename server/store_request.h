#pragma once

#include "request_head.h"
#include "request_log.h"
#include "store_capacity.h"
#include "store_commands.h"

#include <memory>
#include <string>

namespace store {

/// The path of the store's one endpoint.
inline constexpr const char *endpointPath = "/kestrova/api.php";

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

/// One store request, from its head to its reply, without sockets: the
/// engine hands it the head, then the body's bytes as they arrive, and
/// writes the reply it gives. Nothing here grows with what the client sends
/// beyond the limits of store_limits.h.
class StoreRequest
{
public:
    StoreRequest(const StoreCommands &commands, const HostPolicy &policy, UploadSlots &uploads, RequestRecord &record);
    ~StoreRequest();
    StoreRequest(const StoreRequest &) = delete;
    StoreRequest &operator=(const StoreRequest &) = delete;

    /// The head has arrived. True: read the body, hand it to body(), then
    /// call finish(true) once it has ended. False: don't read it (a refusal
    /// the client waits for before sending); finish() answers at once.
    bool begin(const RequestHead &head);

    /// True when begin() refused in a way that is answered before the body
    /// (the store is busy): finish() at once, and drop the body.
    bool answersAtOnce() const { return _answerAtOnce; }

    /// The next bytes of the body. False: stop reading, call finish(false).
    bool body(const char *data, std::size_t size);

    /// The reply, once the body has ended (`complete`) or reading stopped
    /// early (a limit, a malformed body, a client gone).
    Reply finish(bool complete);

private:
    enum class Mode { Refused, Form, Upload };

    void _refuse(Answer answer);
    bool _drain(std::size_t size);
    Reply _runForm();

    const StoreCommands &_commands;
    const HostPolicy &_policy;
    UploadSlots &_uploads;
    RequestRecord &_record;
    Mode _mode = Mode::Refused;
    bool _answerAtOnce = false;
    Reply _refusal;
    std::uint64_t _drained = 0;
    std::string _form;
    struct Upload;
    std::unique_ptr<Upload> _upload;
};

} // namespace store
