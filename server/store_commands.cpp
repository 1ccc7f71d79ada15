#include "store_commands.h"

#include "folder_tree.h"
#include "store_limits.h"
#include "work_lanes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace store {

namespace {

struct Entry {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
};

void appendEntries(std::string &json, const std::vector<Entry> &entries, bool withSize)
{
    json += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            json += ',';
        json += R"({"name":)";
        appendJsonString(json, entries[i].name);
        json += R"(,"path":)";
        appendJsonString(json, entries[i].path);
        if (withSize)
            json += R"(,"size":)" + std::to_string(entries[i].size);
        json += '}';
    }
    json += ']';
}

std::string joined(const std::string &folder, const std::string &name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// What `name` in `dirFd` is, a link taken to what it leads to; false for a
// link that leads out of the root or can't be followed.
bool describeEntry(
    const StoreRoot &root, int dirFd, const std::string &name, const std::string &storePath, struct stat &info)
{
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISLNK(info.st_mode))
        return true;
    int error = 0;
    const UniqueFd target = root.openBeneath(storePath, lookFlags(), error);
    return target && ::fstat(target.get(), &info) == 0;
}

Answer missingEntry(std::string_view storePath)
{
    return errorAnswer(404, "there is no " + quotedPath(storePath) + " in the store");
}

} // namespace

StoreCommands::StoreCommands(StoreRoot root)
    : _root(std::move(root))
{
    static const std::atomic<bool> never{false};
    _stop = &never;
}

UniqueFd StoreCommands::_openEntryParent(
    std::string_view path, std::string_view rootRefusal, Location &entry, Answer &refusal) const
{
    entry = _root.locate(path);
    if (!entry.ok()) {
        refusal = refusalFor(entry);
        return UniqueFd();
    }
    if (entry.isRoot) {
        refusal = errorAnswer(400, rootRefusal);
        return UniqueFd();
    }
    int error = 0;
    UniqueFd parent = _root.openBeneath(entry.parentPath(), lookFlags() | O_DIRECTORY, error);
    if (!parent) {
        refusal = openFailure(error, path, missingEntry(path));
        return UniqueFd();
    }
    struct stat info;
    if (::fstatat(parent.get(), entry.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        refusal = missingEntry(path);
        return UniqueFd();
    }
    // Changing a link changes only the link; refused all the same, as a path
    // that leads out is everywhere else.
    if (S_ISLNK(info.st_mode) && _root.leadsOutside(entry.storePath)) {
        refusal = leadsOutAnswer();
        return UniqueFd();
    }
    return parent;
}

namespace {

// What a listing's rows and answer take at most while it is made: for each
// entry the name read, the row with its name and path, the answer's bytes
// (with the string's room to grow).
std::size_t listingBytes(std::size_t names, std::size_t nameBytes, std::size_t folderPathBytes)
{
    return names * (160 + 3 * folderPathBytes) + 5 * nameBytes;
}

// Names read between two looks at the budget.
constexpr std::size_t budgetStepNames = 256;

Answer busyAnswer()
{
    return errorAnswer(503, "the store is sending too many big listings at the moment; try again shortly");
}

} // namespace

Answer StoreCommands::list(std::string_view path) const
{
    Answer refusal;
    const Location folder = _root.locate(path);
    const UniqueFd dir = openFolder(_root, folder, refusal);
    if (!dir)
        return refusal;

    // Held from the names on, as they are read: a slow reader keeps its
    // answer, and thousands of them would otherwise hold gigabytes.
    std::shared_ptr<AnswerHold> hold;
    const auto reserve = [&](std::size_t count, std::size_t bytes) {
        const std::size_t estimate = listingBytes(count, bytes, folder.storePath.size());
        if (!_budget || estimate < limits::smallAnswerBytes)
            return true;
        if (!hold)
            hold = std::make_shared<AnswerHold>(_budget);
        return hold->hold(estimate);
    };
    // Ahead of the names, a step at a time (longest names assumed for the step).
    const auto withinBudget = [&](std::size_t count, std::size_t bytes) {
        return count % budgetStepNames != 0 || reserve(count + budgetStepNames, bytes + budgetStepNames * 255);
    };
    struct stat folderInfo{};
    ::fstat(dir.get(), &folderInfo);
    const unsigned long device = folderInfo.st_dev, inode = folderInfo.st_ino;
    if (onQuickLane() && isKnownBigFolder(device, inode))
        throw MovesToHeavyLane{};
    int error = 0;
    std::vector<std::string> names;
    try {
        names = folderNames(dir.get(), error, withinBudget);
    } catch (const MovesToHeavyLane &) {
        rememberBigFolder(device, inode);
        throw;
    }
    if (names.size() <= limits::quickLaneEntries)
        forgetBigFolder(device, inode);
    std::size_t nameBytes = 0;
    for (const std::string &name : names)
        nameBytes += name.size();
    if (error == ENOBUFS || (error == 0 && !reserve(names.size(), nameBytes)))
        return busyAnswer();
    if (error != 0) {
        return errorAnswer(
            500, "the folder " + quotedPath(path) + " can't be read: " + std::generic_category().message(error));
    }
    std::string json;
    {
        std::vector<Entry> folders;
        std::vector<Entry> files;
        for (std::string &name : names) {
            if (!existingNameProblem(name).empty())
                continue;
            Entry entry;
            entry.name = std::move(name);
            entry.path = joined(folder.storePath, entry.name);
            struct stat info;
            if (!describeEntry(_root, dir.get(), entry.name, entry.path, info))
                continue;
            if (S_ISDIR(info.st_mode)) {
                folders.push_back(std::move(entry));
            } else if (S_ISREG(info.st_mode)) {
                entry.size = std::uint64_t(info.st_size);
                files.push_back(std::move(entry));
            }
        }
        names = {};

        auto byName = [](const Entry &a, const Entry &b) { return a.name < b.name; };
        std::sort(folders.begin(), folders.end(), byName);
        std::sort(files.begin(), files.end(), byName);
        json = R"({"status":"success","data":{"folders":)";
        appendEntries(json, folders, false);
        json += R"(,"files":)";
        appendEntries(json, files, true);
        json += "}}";
    }
    // From now on only the answer's own bytes.
    if (hold && json.capacity() < limits::smallAnswerBytes)
        hold.reset();
    else if (hold)
        hold->hold(json.capacity());
    Answer answer{200, std::move(json), {}};
    answer.hold = std::move(hold);
    return answer;
}

Answer StoreCommands::createFolder(std::string_view path, std::string_view folderName) const
{
    Answer refusal;
    const Location folder = _root.locate(path);
    const UniqueFd dir = openFolder(_root, folder, refusal);
    if (!dir)
        return refusal;
    const Location target = _root.child(folder, folderName, "folder_name");
    if (!target.ok())
        return refusalFor(target);
    const std::string name(folderName);
    if (::mkdirat(dir.get(), name.c_str(), 0777) == 0)
        return successAnswer();
    const int error = errno;
    if (error == EEXIST) {
        if (isLinkLeadingOut(_root, dir.get(), name, target.storePath))
            return leadsOutAnswer();
        return errorAnswer(409, quotedPath(target.storePath) + " already exists");
    }
    return errorAnswer(500,
        "the folder " + quotedPath(target.storePath) + " can't be created: " + std::generic_category().message(error));
}

Answer StoreCommands::rename(std::string_view path, std::string_view newName) const
{
    Location source;
    Answer refusal;
    const UniqueFd parent = _openEntryParent(path, "the root can't be renamed", source, refusal);
    if (!parent)
        return refusal;
    const std::string name = source.name();

    Location folder;
    folder.storePath = source.parentPath();
    const Location target = _root.child(folder, newName, "new_name");
    if (!target.ok())
        return refusalFor(target);
    const std::string toName(newName);
    if (isLinkLeadingOut(_root, parent.get(), toName, target.storePath))
        return leadsOutAnswer();
    if (const std::error_code ec = renameNoReplace(parent.get(), name, parent.get(), toName)) {
        if (ec == std::errc::file_exists)
            return errorAnswer(409, quotedPath(target.storePath) + " already exists");
        if (ec == std::errc::no_such_file_or_directory)
            return missingEntry(path);
        return errorAnswer(500, quotedPath(path) + " can't be renamed: " + ec.message());
    }
    return successAnswer();
}

Answer StoreCommands::remove(std::string_view path) const
{
    Location target;
    Answer refusal;
    const UniqueFd parent = _openEntryParent(path, "the root can't be deleted", target, refusal);
    if (!parent)
        return refusal;
    const std::string name = target.name();
    // Never through a link: a link goes itself, a folder is emptied through
    // descriptors of its own.
    // A big folder goes on in the heavy lane once it has gone through a
    // quick command's share of entries; run again, it goes on from there.
    std::size_t entries = 0;
    const auto stopRequested = [this, &entries] {
        leaveQuickLanePast(++entries);
        return _stop->load(std::memory_order_relaxed);
    };
    if (const int error = removeEntry(parent.get(), name, stopRequested); error != 0) {
        if (error == ENOENT)
            return missingEntry(path);
        if (error == ECANCELED)
            return errorAnswer(503, quotedPath(path) + " was deleted only in part: the store is stopping");
        return errorAnswer(500, quotedPath(path) + " can't be deleted: " + std::generic_category().message(error));
    }
    return successAnswer();
}

OpenedFile StoreCommands::openForDownload(std::string_view path) const
{
    OpenedFile opened;
    struct stat info;
    UniqueFd fd = openExisting(_root, _root.locate(path), path,
        errorAnswer(404, "there is no file " + quotedPath(path) + " in the store"), info, opened.refusal);
    if (!fd)
        return opened;
    if (!S_ISREG(info.st_mode)) {
        opened.refusal = errorAnswer(400, quotedPath(path) + " is not a file");
        return opened;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // The size of what was opened: an upload may replace the name meanwhile.
    opened.size = std::uint64_t(info.st_size);
    opened.fd = std::move(fd);
    return opened;
}

std::size_t StoreCommands::removeUploadLeftovers() const
{
    return removeFilesBelow(_root.fd(), isUploadTempName, *_stop);
}

} // namespace store
