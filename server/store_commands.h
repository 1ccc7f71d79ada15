#pragma once

#include "file_io.h"
#include "store_answer.h"
#include "store_paths.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace store {

/// A stored file opened for a download, or the answer that refuses it.
struct OpenedFile {
    UniqueFd fd;
    std::uint64_t size = 0;
    Answer refusal;

    bool ok() const { return fd.valid(); }
};

/// The store's commands on its folder tree. Every path and name is checked
/// against the root before the disk is touched; each command answers rather
/// than throws.
class StoreCommands
{
public:
    explicit StoreCommands(StoreRoot root);

    const StoreRoot &root() const { return _root; }

    /// The folders, then the files, of folder `path`, each sorted by the
    /// bytes of their UTF-8 names. Entries that could not be named back
    /// (temporary upload files, names the store refuses, links leading out of
    /// the root) are left out.
    Answer list(std::string_view path) const;

    Answer createFolder(std::string_view path, std::string_view folderName) const;

    /// Renames the entry at `path` within its folder; never overwrites.
    Answer rename(std::string_view path, std::string_view newName) const;

    /// Deletes a file, or a folder with everything in it.
    Answer remove(std::string_view path) const;

    OpenedFile openForDownload(std::string_view path) const;

private:
    /// The existing folder at `path`, or the answer that refuses it.
    Location _existingFolder(std::string_view path, Answer &refusal) const;

    StoreRoot _root;
};

/// The answer for a refused location: 403 when it leads out of the root,
/// 400 otherwise.
Answer refusalFor(const Location &location);

} // namespace store
