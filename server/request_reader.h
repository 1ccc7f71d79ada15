#pragma once

#include "request_head.h"
#include "request_log.h"
#include "store_capacity.h"
#include "store_request.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace store {

/// One request read from bytes as they arrive, and run: the HTTP parser
/// (Beast's, with the store's limits) in front of a StoreRequest. It knows
/// no socket: the engine hands it what it reads and writes what it says;
/// the fuzzer hands it memory.
class RequestReader
{
public:
    enum class Step {
        More, ///< nothing to write yet: read more
        Continue, ///< write "100 Continue", then read on
        Run, ///< the request is read: call run(), off the I/O threads (it waits on the disk), then write reply()
        Reply, ///< write reply(); the request is over
    };

    RequestReader(const StoreCommands &commands, const HostPolicy &policy, UploadSlots &uploads);
    ~RequestReader();
    RequestReader(const RequestReader &) = delete;
    RequestReader &operator=(const RequestReader &) = delete;

    /// Takes the bytes read so far; `used` is how many it consumed. The rest
    /// (an unfinished line) must be handed in again, with what follows.
    Step feed(const char *data, std::size_t size, std::size_t &used);

    /// Runs the command the request names, once feed() said Run. On the quick
    /// lane it may throw MovesToHeavyLane; it can then be run again.
    void run();

    /// True when run() ends a big upload (its flush waits on the disk).
    bool flushesBigUpload() const { return _request.flushesBigUpload(); }

    /// The connection ended or timed out before the reply: the reply for the
    /// log, and to send when the client may still read it. No value when
    /// nothing of a request had arrived.
    std::optional<Reply> end(bool timedOut);

    /// True once a byte of a request has arrived.
    bool started() const;
    /// True once the head has been read.
    bool headDone() const { return _stage != Stage::Head; }
    /// True when the reply came before the whole request had been read.
    bool leftUnread() const;

    Reply &reply() { return _reply; }
    RequestRecord &record() { return _record; }

private:
    class Parser;
    enum class Stage { Head, Body, Done };

    Step _afterHead();
    Step _finish(bool complete);
    Step _fail(int status, std::string_view message);

    RequestRecord _record;
    StoreRequest _request;
    std::unique_ptr<Parser> _parser;
    Stage _stage = Stage::Head;
    Reply _reply;
};

} // namespace store
