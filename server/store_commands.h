#pragma once

#include "file_io.h"
#include "store_answer.h"
#include "store_paths.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace store {

/// A stored file opened for a download, or the answer that refuses it.
/// Send exactly `size` bytes from `fd`: the file may grow meanwhile.
struct OpenedFile {
    UniqueFd fd;
    std::uint64_t size = 0;
    Answer refusal;

    bool ok() const { return static_cast<bool>(fd); }
};

/// The store's commands on its folder tree. Every path and name is checked
/// by its text, then resolved once from the root's descriptor; the command
/// works on the descriptors it got, never on the name again. Each command
/// answers rather than throws.
class StoreCommands
{
public:
    explicit StoreCommands(StoreRoot root);

    const StoreRoot &root() const { return _root; }

    /// Long work (a folder's delete, the leftover sweep) looks at `flag`
    /// between entries and gives up once it is set. Unset: it never does.
    void stopWhen(const std::atomic<bool> &flag) { _stop = &flag; }

    /// Big listings hold a part of `budget` from their rows to the end of
    /// their answer, and are answered 503 when it has no room. Unset: no bound.
    void limitAnswers(std::shared_ptr<AnswerBudget> budget) { _budget = std::move(budget); }

    /// The folders, then the files, of folder `path`, each sorted by the
    /// bytes of their UTF-8 names. Every entry is listed, whatever its name
    /// holds, except what could not be named back (the store's temporary
    /// upload files, names that are not UTF-8, links leading out of the root)
    /// and what is neither a folder nor a regular file. A big one holds its
    /// part of the answer budget in the answer, or is refused 503.
    Answer list(std::string_view path) const;

    Answer createFolder(std::string_view path, std::string_view folderName) const;

    /// Renames the entry at `path` within its folder; never overwrites.
    Answer rename(std::string_view path, std::string_view newName) const;

    /// Deletes a file, or a folder with everything in it.
    Answer remove(std::string_view path) const;

    OpenedFile openForDownload(std::string_view path) const;

    /// Removes the temporary files uploads left behind when the server
    /// stopped mid-upload. Call it once at start, before serving. How many
    /// went (before a stop, when one came).
    std::size_t removeUploadLeftovers() const;

private:
    /// The folder that holds the existing entry at `path`, opened only to
    /// work in it, with the entry's location in `entry`; or the answer that
    /// refuses it (`rootRefusal` for the root itself).
    UniqueFd _openEntryParent(
        std::string_view path, std::string_view rootRefusal, Location &entry, Answer &refusal) const;

    StoreRoot _root;
    const std::atomic<bool> *_stop;
    std::shared_ptr<AnswerBudget> _budget;
};

} // namespace store
