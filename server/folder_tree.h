#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// Whole folder trees handled through descriptors: nothing here follows a
/// symbolic link or looks a name up again from the top, so a tree that
/// changes meanwhile can't lead it anywhere else.
namespace store {

/// The names in the open folder `dirFd` ("." and ".." left out); the errno
/// value in `error` when it can't be read. On the quick lane, a folder of
/// many names moves the command to the heavy lane (work_lanes.h).
std::vector<std::string> folderNames(int dirFd, int &error);

/// The same, asking `more` after each name (with the names read and their
/// bytes) whether to read on; when it says no, `error` is ENOBUFS.
std::vector<std::string> folderNames(
    int dirFd, int &error, const std::function<bool(std::size_t names, std::size_t bytes)> &more);

/// Deletes `name` in folder `parentFd`: a file or a link as itself, a folder
/// with everything in it, at any depth with a few descriptors.
/// `stopRequested` is asked between entries (and may throw
/// MovesToHeavyLane: a delete run again goes on where it left); when it says yes the delete
/// ends with ECANCELED, part done. 0, or the errno value of the first
/// failure.
int removeEntry(
    int parentFd, const std::string &name, const std::function<bool()> &stopRequested = [] { return false; });

/// Removes every regular file under the open folder `dirFd` whose name
/// `isLeftover` picks, in every folder below it (links not followed), until
/// `stop` is set; a file someone holds a lock on (flock) is live and stays.
/// How many went.
std::size_t removeFilesBelow(
    int dirFd, const std::function<bool(std::string_view)> &isLeftover, const std::atomic<bool> &stop);

} // namespace store
