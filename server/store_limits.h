#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

/// Every limit the store puts on a request, in one place.
///
/// cpp-httplib adds its own (compiled into Debian's library): a request line
/// and each header line, including a multipart part's header lines, of at
/// most 8192 bytes. Version 0.11.4 does not cap the number of request
/// headers; binding to loopback by default is the answer to that.
namespace store::limits {

/// Largest application/x-www-form-urlencoded body. The client's largest
/// command is a path and a name.
inline constexpr std::size_t maxFormBody = 64 * 1024;

/// Largest text field ("action", "path") of an upload.
inline constexpr std::size_t maxUploadField = 16 * 1024;

/// Parts of one upload body: the client sends three.
inline constexpr int maxUploadParts = 16;

/// Largest request body: an upload of many GiB passes.
inline constexpr std::uint64_t maxPayload = std::uint64_t(256) << 30;

/// After a request has been refused, up to this much of the rest of its body
/// is still read and dropped: closing a socket with unread data resets the
/// connection, and the client would lose the answer.
inline constexpr std::uint64_t maxDrainedBytes = 16 * 1024 * 1024;

/// Parts of a refused upload body still read and dropped, for the same
/// reason: a part costs its boundary and header lines, which the byte count
/// above doesn't see.
inline constexpr int maxDrainedParts = 10000;

/// Longest store path and longest entry name, in bytes.
inline constexpr std::size_t maxPathBytes = 4096;
inline constexpr std::size_t maxNameBytes = 255;

/// How long one read from or write to a client may wait. cpp-httplib's 5 s
/// would cut off an upload from a client that stalls on its own disk.
inline constexpr std::time_t ioTimeoutSeconds = 60;

/// Worker threads; each connection holds one for its request.
inline constexpr std::size_t workerThreads = 16;

} // namespace store::limits
