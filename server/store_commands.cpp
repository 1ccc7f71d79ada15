#include "store_commands.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace store {

namespace {

struct Entry {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
};

std::string quotedPath(std::string_view storePath)
{
    return storePath.empty() ? std::string("the root") : '"' + std::string(storePath) + '"';
}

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

bool entryExists(const fs::path &path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string parentStorePath(const std::string &storePath)
{
    const std::size_t slash = storePath.rfind('/');
    return slash == std::string::npos ? std::string() : storePath.substr(0, slash);
}

} // namespace

Answer refusalFor(const Location &location)
{
    return errorAnswer(location.problem == Location::Problem::Outside ? 403 : 400, location.error);
}

StoreCommands::StoreCommands(StoreRoot root)
    : _root(std::move(root))
{ }

Location StoreCommands::_existingFolder(std::string_view path, Answer &refusal) const
{
    Location folder = _root.locate(path);
    if (!folder.ok()) {
        refusal = refusalFor(folder);
        return folder;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(folder.path, ec);
    if (!fs::exists(status)) {
        folder.problem = Location::Problem::Invalid;
        refusal = errorAnswer(404, "there is no folder " + quotedPath(path) + " in the store");
    } else if (!fs::is_directory(status)) {
        folder.problem = Location::Problem::Invalid;
        refusal = errorAnswer(400, quotedPath(path) + " is a file, not a folder");
    }
    return folder;
}

Answer StoreCommands::list(std::string_view path) const
{
    Answer refusal;
    const Location folder = _existingFolder(path, refusal);
    if (!folder.ok())
        return refusal;

    std::vector<Entry> folders;
    std::vector<Entry> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder.path, ec), end; !ec && it != end; it.increment(ec)) {
        Entry entry;
        entry.name = utf8FromPath(it->path().filename());
        if (!nameProblem(entry.name).empty())
            continue;
        std::error_code entryError;
        if (it->is_symlink(entryError) && !_root.resolvesInside(it->path()))
            continue;
        const fs::file_status status = it->status(entryError);
        entry.path = folder.storePath.empty() ? entry.name : folder.storePath + "/" + entry.name;
        if (fs::is_directory(status)) {
            folders.push_back(std::move(entry));
        } else if (fs::is_regular_file(status)) {
            entry.size = it->file_size(entryError);
            if (!entryError)
                files.push_back(std::move(entry));
        }
    }
    if (ec)
        return errorAnswer(500, "the folder " + quotedPath(path) + " can't be read: " + ec.message());

    auto byName = [](const Entry &a, const Entry &b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::string json = R"({"status":"success","data":{"folders":)";
    appendEntries(json, folders, false);
    json += R"(,"files":)";
    appendEntries(json, files, true);
    json += "}}";
    return {200, std::move(json)};
}

Answer StoreCommands::createFolder(std::string_view path, std::string_view folderName) const
{
    Answer refusal;
    const Location folder = _existingFolder(path, refusal);
    if (!folder.ok())
        return refusal;
    const Location target = _root.child(folder, folderName, "folder_name");
    if (!target.ok())
        return refusalFor(target);
    if (entryExists(target.path))
        return errorAnswer(409, quotedPath(target.storePath) + " already exists");
    std::error_code ec;
    if (!fs::create_directory(target.path, ec)) {
        if (!ec || entryExists(target.path))
            return errorAnswer(409, quotedPath(target.storePath) + " already exists");
        return errorAnswer(500, "the folder " + quotedPath(target.storePath) + " can't be created: " + ec.message());
    }
    return successAnswer();
}

Answer StoreCommands::rename(std::string_view path, std::string_view newName) const
{
    const Location source = _root.locate(path);
    if (!source.ok())
        return refusalFor(source);
    if (source.isRoot)
        return errorAnswer(400, "the root can't be renamed");
    if (!entryExists(source.path))
        return errorAnswer(404, "there is no " + quotedPath(path) + " in the store");

    Location parent;
    parent.path = source.path.parent_path();
    parent.storePath = parentStorePath(source.storePath);
    const Location target = _root.child(parent, newName, "new_name");
    if (!target.ok())
        return refusalFor(target);
    if (const std::error_code ec = renameNoReplace(source.path, target.path)) {
        if (ec == std::errc::file_exists)
            return errorAnswer(409, quotedPath(target.storePath) + " already exists");
        return errorAnswer(500, quotedPath(path) + " can't be renamed: " + ec.message());
    }
    return successAnswer();
}

Answer StoreCommands::remove(std::string_view path) const
{
    const Location target = _root.locate(path);
    if (!target.ok())
        return refusalFor(target);
    if (target.isRoot)
        return errorAnswer(400, "the root can't be deleted");
    if (!entryExists(target.path))
        return errorAnswer(404, "there is no " + quotedPath(path) + " in the store");
    // remove_all deletes links, never what they point to.
    std::error_code ec;
    fs::remove_all(target.path, ec);
    if (ec)
        return errorAnswer(500, quotedPath(path) + " can't be deleted: " + ec.message());
    return successAnswer();
}

OpenedFile StoreCommands::openForDownload(std::string_view path) const
{
    OpenedFile opened;
    const Location target = _root.locate(path);
    if (!target.ok()) {
        opened.refusal = refusalFor(target);
        return opened;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(target.path, ec);
    if (!fs::exists(status)) {
        opened.refusal = errorAnswer(404, "there is no file " + quotedPath(path) + " in the store");
        return opened;
    }
    if (!fs::is_regular_file(status)) {
        opened.refusal = errorAnswer(400, quotedPath(path) + " is not a file");
        return opened;
    }
    UniqueFd fd(::open(target.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // The size of what was opened: an upload may replace the name meanwhile.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        opened.refusal = errorAnswer(500, quotedPath(path) + " can't be read");
        return opened;
    }
    opened.size = static_cast<std::uint64_t>(info.st_size);
    opened.fd = std::move(fd);
    return opened;
}

} // namespace store
