#pragma once

#include "file_io.h"
#include "safe_name.h"
#include "store_answer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

/// Names and store paths as they arrive from outside, and their confinement
/// to the store's root folder.
namespace store {

using names::isValidUtf8;

/// UTF-8 text to a path and back, the same on every platform.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path &path);

/// The store's own temporary upload files: exactly ".upload-", 16 lower-case
/// hex digits, ".part", as makeUploadTempName() makes them. Nothing else is
/// the store's: a ".upload-draft.part" of someone's is an ordinary file.
bool isUploadTempName(std::string_view name);
std::string makeUploadTempName();

/// Why an entry that exists on disk can't be reached by `name` (see
/// names::entryNameProblem, and the store's temporary files); empty when it
/// can. Names with hidden characters or ones Windows refuses pass, so what
/// someone else made on the disk can still be listed, fetched and deleted.
std::string existingNameProblem(std::string_view name);

/// Why the store won't give `name` to a new folder, a renamed entry or an
/// uploaded file: the shared name rule under Windows' rules on every system
/// (its clients are Windows programs), and under POSIX ones for the disk.
std::string newNameProblem(std::string_view name);

/// A store path checked by its text, before the disk is asked.
struct Location {
    enum class Problem { None, Invalid, Outside };

    std::string storePath; ///< "/"-joined names from the root, empty for the root
    bool isRoot = false;
    Problem problem = Problem::None;
    std::string error; ///< why it was refused

    bool ok() const { return problem == Problem::None; }
    /// The store path of the folder that holds it ("" for one in the root).
    std::string parentPath() const;
    /// Its own name, the last of the path.
    std::string name() const;
};

/// The folder the store serves, held open: every entry is reached from this
/// descriptor, one resolution per command, so renaming folders or swapping
/// links while a request runs can never lead it out of the root.
class StoreRoot
{
public:
    /// Opens `dir`; no value (with `error`) when it is not an existing folder.
    static std::optional<StoreRoot> open(const std::filesystem::path &dir, std::string &error);

    const std::filesystem::path &dir() const { return _dir; }
    int fd() const { return _fd.get(); }

    /// Takes the folder for this server alone, for as long as it is open
    /// (a lock on the root's own descriptor, so nothing shows in the store).
    /// False, with `error`, when another server holds it: two servers on one
    /// folder would each take the other's unfinished uploads for leftovers.
    bool lockExclusive(std::string &error) const;

    /// Checks a store path by its text: relative, "/"-separated plain names.
    Location locate(std::string_view storePath) const;

    /// The new entry `name` inside `folder`, checked by the rule for new
    /// names; `field` names the input in messages.
    Location child(const Location &folder, std::string_view name, std::string_view field) const;

    /// Opens the entry at `storePath` (a checked path) with `flags` (O_CLOEXEC
    /// is added). Symbolic links are followed only while they stay beneath the
    /// root. On failure the descriptor is empty and `error` holds the errno
    /// value: EXDEV when the path leads outside the root, ELOOP when it goes
    /// through links that can't be followed, others as the system gives them.
    UniqueFd openBeneath(const std::string &storePath, int flags, int &error) const;

    /// False where the system has no openat2: then no symbolic link is
    /// followed, not even one that stays inside.
    bool followsLinks() const;

    /// True when the entry at `storePath`, its links followed, would be
    /// outside the root (or can't be followed): for answers, never for safety.
    bool leadsOutside(const std::string &storePath) const;

    /// Resolve by a walk that refuses every symbolic link, as where the system
    /// lacks openat2. For tests of that walk.
    static void setWalkOnly(bool walkOnly);

private:
    StoreRoot(std::filesystem::path dir, UniqueFd fd);

    std::filesystem::path _dir;
    UniqueFd _fd;
    bool _hasOpenat2 = false;
};

/// Flags that open an entry only to look at it.
int lookFlags();

// Opening what a checked path names, and the answers that refuse it: what
// the commands and uploads share, so that every open goes through the root.

/// Opens what `location` names and reads its type: `refusal` says why not.
/// `shownPath` is the path as messages quote it. Only a folder or a regular
/// file is opened for reading (never blocking on a FIFO, never taking a
/// terminal): the type is read first through a descriptor that opens
/// nothing, so a device or a FIFO in the store is never opened; their
/// descriptor is the look-only one.
UniqueFd openExisting(const StoreRoot &root, const Location &location, std::string_view shownPath,
    const Answer &notFound, struct stat &info, Answer &refusal);

/// The existing folder at `folder`, opened for reading its entries, or the
/// answer that refuses it: 404 when there is none, and when it is a file
/// either 400 or, with `fileIsMissing`, 404.
UniqueFd openFolder(const StoreRoot &root, const Location &folder, Answer &refusal, bool fileIsMissing = false);

/// True when `name` in the open folder `dirFd` is a symbolic link whose
/// target (`storePath` followed) is outside the root.
bool isLinkLeadingOut(const StoreRoot &root, int dirFd, const std::string &name, const std::string &storePath);

/// The answer for a refused location: 403 when it leads out of the root,
/// 400 otherwise.
Answer refusalFor(const Location &location);

/// 403: the path leads outside the store.
Answer leadsOutAnswer();

/// The answer when opening the entry at `storePath` failed with `error`
/// (an errno value); `notFound` answers a missing entry.
Answer openFailure(int error, std::string_view storePath, Answer notFound);

/// "the root" or the path in double quotes, for messages.
std::string quotedPath(std::string_view storePath);

} // namespace store
