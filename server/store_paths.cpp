/*
 * Turns store paths that arrive as text into open descriptors beneath the root folder. locate()
 * and child() check the text and give a Location; openExisting() resolves it through
 * openBeneath(), reads the entry's type from a look-only descriptor, then reopens files and
 * folders for reading. Resolution takes one of two routes: a single openat2 call if the
 * constructor's probe succeeded, or a walk name by name that refuses links. Failures travel as
 * errno values until openFailure() makes them answers.
 */
#include "store_paths.h"

#include "safe_name.h"
#include "store_limits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#endif

namespace fs = std::filesystem;

namespace store {

namespace {

constexpr std::string_view tempPrefix = ".upload-";
constexpr std::string_view tempSuffix = ".part";
constexpr std::size_t tempRandomChars = 16;

// Shared by the whole process and read at each resolution, so a change also reaches roots that are
// already open.
std::atomic<bool> walkOnlyFlag{false};

// The kernel resolves the whole path beneath `rootFd` in one call: a link
// leading out, or a ".." above the root, fails with EXDEV however the tree
// changes meanwhile. ENOSYS where the kernel predates it.
UniqueFd openat2Beneath(int rootFd, const std::string &path, int flags, int &error)
{
#if defined(__linux__) && defined(SYS_openat2)
    // Zeroed so that mode stays 0: openat2 fails with EINVAL when a mode comes without O_CREAT.
    // The flags passed here should therefore not create files.
    open_how how{};
    how.flags = std::uint64_t(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename elsewhere in the tree raced with the check of a "..";
    // the kernel refuses rather than guess, and asks for another try.
    for (int attempt = 0; attempt < 32; ++attempt) {
        const long fd = ::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
        if (fd >= 0) {
            error = 0;
            return UniqueFd(int(fd));
        }
        error = errno;
        // Other errors are final. After 32 tries the last EAGAIN or EINTR stays in `error`, which
        // openFailure() answers with 500.
        if (error != EAGAIN && error != EINTR)
            break;
    }
    return UniqueFd();
#else
    (void)rootFd;
    (void)path;
    (void)flags;
    // Makes the probe in StoreRoot's constructor fail, so such a system takes walkBeneath().
    error = ENOSYS;
    return UniqueFd();
#endif
}

// ELOOP when `name` in `dirFd` is a symbolic link, else `error`: tells a
// refused link from other failures of an O_NOFOLLOW open.
int linkOr(int dirFd, const std::string &name, int error)
{
    struct stat info;
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return ELOOP;
    return error;
}

// One name at a time from the root, never following a link: safe on any
// POSIX system, at the price of refusing links that stay inside too.
UniqueFd walkBeneath(int rootFd, const std::string &path, int flags, int &error)
{
    UniqueFd current;
    int at = rootFd;
    std::size_t start = 0;
    while (true) {
        // For "a/b/c" the loop opens "a" and then "b" as folders, and "c" with the caller's flags.
        // Names go to openat as they stand, so the path must have been checked before.
        const std::size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (slash == std::string::npos) {
            UniqueFd last(::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
            error = last ? 0 : linkOr(at, name, errno);
#ifdef O_PATH
            // O_PATH with O_NOFOLLOW opens the link itself rather than failing.
            struct stat info;
            if (last && (flags & O_PATH) && ::fstat(last.get(), &info) == 0 && S_ISLNK(info.st_mode)) {
                last.reset();
                error = ELOOP;
            }
#endif
            return last;
        }
        UniqueFd next(::openat(at, name.c_str(), lookFlags() | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // A link opened with O_DIRECTORY and O_NOFOLLOW can fail with ENOTDIR, which would be
            // answered as a missing entry; linkOr() turns that into ELOOP, a 403.
            error = linkOr(at, name, errno);
            return UniqueFd();
        }
        // The previous folder is given up only now that the next one has been opened from it. `at`
        // merely borrows the descriptor, so `current` must keep it open.
        current = std::move(next);
        at = current.get();
        start = slash + 1;
    }
}

// Opens for reading without blocking on a FIFO or taking a terminal.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// `lookFd` opened again with `flags`: through /proc, which opens the very
// entry `lookFd` holds; where /proc is missing, by its path again (the
// caller checks it is the same entry).
UniqueFd reopen(const StoreRoot &root, const std::string &storePath, int lookFd, int flags, int &error)
{
#ifdef O_PATH
    const std::string viaProc = "/proc/self/fd/" + std::to_string(lookFd);
    // No O_NOFOLLOW here: the /proc entry is itself a link and has to be followed. Only ENOENT,
    // taken as a missing /proc, leads on to the path; other errors are final.
    UniqueFd fd(::open(viaProc.c_str(), flags | O_CLOEXEC));
    error = fd ? 0 : errno;
    if (fd || error != ENOENT)
        return fd;
#else
    (void)lookFd;
#endif
    return root.openBeneath(storePath, flags, error);
}

} // namespace

fs::path pathFromUtf8(std::string_view text)
{
    // Plain char would be read in the platform's own narrow encoding; char8_t marks the bytes as
    // UTF-8 on each of them.
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(text.data()), text.size()));
}

std::string utf8FromPath(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char *>(text.data()), text.size());
}

bool isUploadTempName(std::string_view name)
{
    // The exact length, 8 + 16 + 5 = 29, comes first, so prefix and suffix can't overlap and 16
    // characters remain between them. ".upload-draft.part" has 18 and is no temporary name.
    if (name.size() != tempPrefix.size() + tempRandomChars + tempSuffix.size() || !name.starts_with(tempPrefix)
        || !name.ends_with(tempSuffix))
        return false;
    const std::string_view random = name.substr(tempPrefix.size(), tempRandomChars);
    return std::all_of(
        random.begin(), random.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string makeUploadTempName()
{
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device random;
    std::string name(tempPrefix);
    // Each draw gives 4 bits, 64 in all. The disk isn't asked whether the name is taken.
    for (std::size_t i = 0; i < tempRandomChars; ++i)
        name += hex[random() & 0xF];
    name += tempSuffix;
    return name;
}

std::string existingNameProblem(std::string_view name)
{
    if (std::string problem = names::entryNameProblem(name); !problem.empty())
        return problem;
    // Worded as the end of a sentence: locate() puts "a name in the path" before it, child() the
    // name of the field.
    if (isUploadTempName(name))
        return "is reserved for the store's temporary files";
    return {};
}

std::string newNameProblem(std::string_view name)
{
    // The clients are Windows programs, whatever the store runs on; the
    // POSIX rule adds the store's own disk's limit of 255 bytes.
    for (const names::Rules rules : {names::Rules::Windows, names::Rules::Posix}) {
        if (std::string problem = names::nameProblem(name, rules); !problem.empty())
            return problem;
    }
    // A temporary name can satisfy both rule sets, so it is tested here. A name that passes also
    // passes locate()'s check of single names later.
    return existingNameProblem(name);
}

std::string Location::parentPath() const
{
    // "docs/a.txt" gives "docs" and "a.txt" gives "". The root gives "" as well, so isRoot is what
    // tells it from an entry directly inside it.
    const std::size_t slash = storePath.rfind('/');
    return slash == std::string::npos ? std::string() : storePath.substr(0, slash);
}

std::string Location::name() const
{
    const std::size_t slash = storePath.rfind('/');
    return slash == std::string::npos ? storePath : storePath.substr(slash + 1);
}

int lookFlags()
{
#ifdef O_PATH
    // Such a descriptor serves fstat and openat but can't be read from, which is why
    // openExisting() opens the entry a second time.
    return O_PATH;
#else
    return O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif
}

void StoreRoot::setWalkOnly(bool walkOnly)
{
    walkOnlyFlag.store(walkOnly);
}

StoreRoot::StoreRoot(fs::path dir, UniqueFd fd)
    : _dir(std::move(dir))
    , _fd(std::move(fd))
{
    // Kernels before 5.6 lack openat2 (ENOSYS); some sandboxes refuse calls
    // they don't know (EPERM).
    int error = 0;
    // Probed once, on the root itself: any failure, whatever its errno, selects the walk for the
    // life of this object. It must use _fd, since `fd` has already been moved from.
    _hasOpenat2 = static_cast<bool>(openat2Beneath(_fd.get(), ".", lookFlags(), error));
}

std::optional<StoreRoot> StoreRoot::open(const fs::path &dir, std::string &error)
{
    // Not opened with O_PATH, because the flock() in lockExclusive() would fail on such a
    // descriptor.
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::error_code ec;
    fs::path canonical = fs::canonical(dir, ec);
    if (!fd || ec) {
        error = "the store's root \"" + utf8FromPath(dir) + "\" is not an existing folder";
        return std::nullopt;
    }
    return StoreRoot(std::move(canonical), std::move(fd));
}

bool StoreRoot::lockExclusive(std::string &error) const
{
    // The lock belongs to the open file description, so it survives a move of the StoreRoot.
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(_fd.get(), LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        error = "another store server is already serving \"" + utf8FromPath(_dir) + "\"; stop it first";
    else
        error = "the store's root \"" + utf8FromPath(_dir)
            + "\" can't be locked: " + std::generic_category().message(errno);
    return false;
}

Location StoreRoot::locate(std::string_view storePath) const
{
    Location location;
    location.storePath = std::string(storePath);
    auto refuse = [&](std::string why) {
        location.problem = Location::Problem::Invalid;
        location.error = std::move(why);
        return location;
    };
    // Must come before the front() below, which is undefined on an empty view.
    if (storePath.empty()) {
        location.isRoot = true;
        return location;
    }
    // Tested before the checks that scan the text, so their work is bounded.
    if (storePath.size() > limits::maxPathBytes)
        return refuse("the path is longer than " + std::to_string(limits::maxPathBytes) + " bytes");
    if (!isValidUtf8(storePath))
        return refuse("the path is not valid UTF-8");
    if (storePath.front() == '/')
        return refuse("the path must be relative to the store's root (no leading '/')");

    std::size_t start = 0;
    // The "<=" catches a trailing slash. With "a/" the first name ends at 1, so start becomes 2,
    // equal to the size, and one more round finds an empty name. With "a/b" start goes 0, 2, 4 and
    // the loop ends after "b".
    while (start <= storePath.size()) {
        const std::size_t end = std::min(storePath.find('/', start), storePath.size());
        const std::string_view name = storePath.substr(start, end - start);
        if (name.empty())
            return refuse("the path has an empty name in it (a '//' or a trailing '/')");
        if (const std::string problem = existingNameProblem(name); !problem.empty())
            return refuse("a name in the path " + problem);
        start = end + 1;
    }
    return location;
}

Location StoreRoot::child(const Location &folder, std::string_view name, std::string_view field) const
{
    Location location;
    if (const std::string problem = newNameProblem(name); !problem.empty()) {
        location.problem = Location::Problem::Invalid;
        location.error = std::string(field) + " " + problem;
        return location;
    }
    // In the root the name stands alone, because locate() refuses a leading '/'. A problem in
    // `folder` isn't carried over; the caller has to test it separately.
    location.storePath = folder.storePath.empty() ? std::string(name) : folder.storePath + "/" + std::string(name);
    return location;
}

UniqueFd StoreRoot::openBeneath(const std::string &storePath, int flags, int &error) const
{
    error = 0;
    UniqueFd fd;
    if (storePath.empty()) {
        // openat fails with ENOENT on an empty name, hence ".". Opening anew also gives the caller
        // a read position of its own, where a duplicate of _fd would share one.
        fd.reset(::openat(_fd.get(), ".", flags | O_CLOEXEC));
        if (!fd)
            error = errno;
        return fd;
    }
    if (followsLinks())
        return openat2Beneath(_fd.get(), storePath, flags, error);
    return walkBeneath(_fd.get(), storePath, flags, error);
}

bool StoreRoot::followsLinks() const
{
    return _hasOpenat2 && !walkOnlyFlag.load();
}

bool StoreRoot::leadsOutside(const std::string &storePath) const
{
    int error = 0;
    const UniqueFd fd = openBeneath(storePath, lookFlags(), error);
    // ELOOP counts too, since the walk reports links that way wherever they point. A missing entry
    // gives ENOENT and so false.
    return error == EXDEV || error == ELOOP;
}

std::string quotedPath(std::string_view storePath)
{
    return storePath.empty() ? std::string("the root") : '"' + std::string(storePath) + '"';
}

Answer leadsOutAnswer()
{
    return errorAnswer(403, "the path leads outside the store");
}

Answer refusalFor(const Location &location)
{
    return errorAnswer(location.problem == Location::Problem::Outside ? 403 : 400, location.error);
}

Answer openFailure(int error, std::string_view storePath, Answer notFound)
{
    switch (error) {
    case EXDEV:
        return leadsOutAnswer();
    case ELOOP:
        return errorAnswer(403, "the path goes through symbolic links that can't be followed");
    // ENOTDIR means a file stands where the path needs a folder, as in "a.txt/b", so the entry
    // doesn't exist either.
    case ENOENT:
    case ENOTDIR:
        return notFound;
    case ENAMETOOLONG:
        return errorAnswer(400, "the path is too long for the store's disk");
    default:
        return errorAnswer(500, quotedPath(storePath) + " can't be opened: " + std::generic_category().message(error));
    }
}

UniqueFd openExisting(const StoreRoot &root, const Location &location, std::string_view shownPath,
    const Answer &notFound, struct stat &info, Answer &refusal)
{
    if (!location.ok()) {
        refusal = refusalFor(location);
        return UniqueFd();
    }
    int error = 0;
    UniqueFd fd = root.openBeneath(location.storePath, lookFlags(), error);
    // The descriptor is still set when fstat fails; the nonzero `error` is what skips the
    // reopening and leads to the refusal below.
    if (fd && ::fstat(fd.get(), &info) != 0)
        error = errno;
    if (fd && error == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        // O_DIRECTORY makes the reopening fail if the folder has been replaced by a file in the
        // meantime.
        UniqueFd opened
            = reopen(root, location.storePath, fd.get(), readFlags | (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0), error);
        struct stat again;
        // The same entry, checked in case it was reopened by its path.
        if (opened
            && (::fstat(opened.get(), &again) != 0 || again.st_dev != info.st_dev || again.st_ino != info.st_ino)) {
            opened.reset();
            error = EAGAIN;
        }
        // The look-only descriptor is held until the comparison is done: while it is open, its
        // inode number can't pass to a new entry and make a different file look the same.
        fd = std::move(opened);
    }
    if (!fd || error != 0) {
        refusal = openFailure(error, shownPath, notFound);
        return UniqueFd();
    }
    return fd;
}

UniqueFd openFolder(const StoreRoot &root, const Location &folder, Answer &refusal, bool fileIsMissing)
{
    const Answer missing = errorAnswer(404, "there is no folder " + quotedPath(folder.storePath) + " in the store");
    struct stat info;
    UniqueFd fd = openExisting(root, folder, folder.storePath, missing, info, refusal);
    if (fd && !S_ISDIR(info.st_mode)) {
        refusal = fileIsMissing ? missing : errorAnswer(400, quotedPath(folder.storePath) + " is a file, not a folder");
        return UniqueFd();
    }
    return fd;
}

bool isLinkLeadingOut(const StoreRoot &root, int dirFd, const std::string &name, const std::string &storePath)
{
    // The link itself is examined first, so ordinary entries are not resolved from the root.
    // `storePath` must name the same entry as `name` in `dirFd`.
    struct stat info;
    return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)
        && root.leadsOutside(storePath);
}

} // namespace store
