#pragma once

#include "http_reply.h"
#include "request_head.h"
#include "request_log.h"
#include "store_capacity.h"
#include "store_commands.h"
#include "store_limits.h"

#include <memory>
#include <string>

namespace store {

/// The path of the store's one endpoint.
inline constexpr const char *endpointPath = "/kestrova/api.php";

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

    /// True for an upload whose flush waits on the disk for a while (more
    /// than limits::quickFlushBytes of body).
    bool flushesBigUpload() const { return _mode == Mode::Upload && _record.bytesIn > limits::quickFlushBytes; }

    /// The next bytes of the body. False: stop reading, call finish(false).
    bool body(const char *data, std::size_t size);

    /// The reply, once the body has ended (`complete`) or reading stopped
    /// early (a limit, a malformed body, a client gone). A form command that
    /// threw MovesToHeavyLane may be finished again.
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
