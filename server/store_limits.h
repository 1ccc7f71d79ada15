#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

/// Every limit the store puts on a request, in one place. Together they
/// bound what one connection can make the server hold, whatever it sends;
/// the connection cap bounds the whole server (see the README).
namespace store::limits {

/// Request line and header fields together.
inline constexpr std::size_t maxHeadBytes = 16 * 1024;

/// Header fields of one request. The client sends about ten, browsers twenty.
inline constexpr int maxHeaderFields = 64;

/// Bytes read from a socket in one go, and the most a connection buffers
/// while a line (the head, a chunk-size line) is incomplete.
inline constexpr std::size_t readPieceBytes = 64 * 1024;
inline constexpr std::size_t maxReadBuffer = maxHeadBytes + readPieceBytes;

/// Largest application/x-www-form-urlencoded body. The client's largest
/// command is a path and a name.
inline constexpr std::size_t maxFormBody = 64 * 1024;

/// Largest text field ("action", "path") of an upload.
inline constexpr std::size_t maxUploadField = 16 * 1024;

/// Header block of one multipart part (its content-disposition and
/// content-type lines).
inline constexpr std::size_t maxPartHeaderBytes = 8 * 1024;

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

/// Longest store path, in bytes (a name's 255 bytes are the name rule's).
inline constexpr std::size_t maxPathBytes = 4096;

/// Open connections at most; one more is closed as soon as it is accepted.
/// Fewer when the descriptors the process may open don't allow 512 (see
/// store_capacity.h).
inline constexpr int maxConnections = 512;

/// Connections kept for commands (list, create_folder, rename, delete,
/// download) beyond the uploads' cap: a fortieth of the connections, and at
/// least this many. A command takes milliseconds, an upload as long as its
/// client likes.
inline constexpr int minCommandReserve = 12;

/// The whole head must arrive within this time of the connection's start.
inline constexpr std::chrono::seconds headDeadline{10};

/// No longer than this without a byte of body read, or of answer taken.
inline constexpr std::chrono::seconds idleDeadline{30};

/// On SIGTERM/SIGINT, requests still running are cut off after this.
inline constexpr std::chrono::milliseconds stopGrace{4500};

/// Threads that serve every connection; a slow or idle client costs a
/// socket, never a thread.
inline constexpr unsigned ioThreads = 2;

/// Threads that run what waits on the disk, so the I/O threads never do, in
/// two lanes (work_lanes.h). The quick lane takes every command first and
/// keeps only those that go through a few entries; the heavy lane takes big
/// listings, big folders' deletes and big uploads' flushes, so any number of
/// them leave the quick lane free. Its threads run at a lower priority, so
/// on a busy machine the quick lane and the I/O threads come first.
inline constexpr unsigned quickLaneThreads = 4;
inline constexpr unsigned heavyLaneThreads = 8;
inline constexpr unsigned diskThreads = quickLaneThreads + heavyLaneThreads;

/// Entries a command may go through on the quick lane (a folder's names
/// read, a delete's entries removed) before it moves to the heavy lane:
/// well under a millisecond of work.
inline constexpr std::size_t quickLaneEntries = 2000;

/// An upload of up to this many body bytes is flushed on the quick lane; a
/// bigger one's flush may wait on the disk for long, on the heavy lane.
inline constexpr std::uint64_t quickFlushBytes = 4 * 1024 * 1024;

/// Listing answers (and the rows they are made from) held at once by all
/// connections together, beyond those small enough to count with the
/// connection's own memory. Past it a listing is answered 503; one alone
/// may take more, so a folder of any size can still be listed.
inline constexpr std::size_t answerBudgetBytes = 256 * 1024 * 1024;

/// A listing whose rows and answer stay below this counts as a connection's
/// own memory (a form body's size) and never meets the budget.
inline constexpr std::size_t smallAnswerBytes = 64 * 1024;

/// When a request is answered before its body has been read (a refusal at
/// once, a malformed request), the rest is read and dropped for up to this
/// long, or this many bytes, so the answer isn't lost to a reset.
inline constexpr std::chrono::seconds lingerDeadline{2};
inline constexpr std::uint64_t maxLingerBytes = 1024 * 1024;

} // namespace store::limits
