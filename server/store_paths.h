#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// Names and store paths as they arrive from outside, and their confinement
/// to the store's root folder.
namespace store {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
/// code points above U+10FFFF).
bool isValidUtf8(std::string_view text);

/// UTF-8 text to a path and back, the same on every platform.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path &path);

/// Why `name` can't be one entry name of the store, as a phrase such as
/// "must not be '.' or '..'"; empty when it can.
std::string nameProblem(std::string_view name);

/// The store's own temporary upload files (".upload-<hex>.part"): hidden from
/// listings, and refused as names.
bool isUploadTempName(std::string_view name);
std::string makeUploadTempName();

/// Where a store path leads, or why it was refused.
struct Location {
    enum class Problem { None, Invalid, Outside };

    std::filesystem::path path; ///< inside the root; symbolic links not resolved
    std::string storePath; ///< "/"-joined names from the root, empty for the root
    bool isRoot = false;
    Problem problem = Problem::None;
    std::string error; ///< why it was refused

    bool ok() const { return problem == Problem::None; }
};

/// The folder the store serves.
class StoreRoot
{
public:
    /// The canonical form of `dir`; no value (with `error`) when it is not an
    /// existing folder.
    static std::optional<StoreRoot> open(const std::filesystem::path &dir, std::string &error);

    const std::filesystem::path &dir() const { return _dir; }

    /// Checks a store path: relative, "/"-separated plain names, and inside
    /// the root once every symbolic link on the way, the last included, is
    /// followed.
    Location locate(std::string_view storePath) const;

    /// The entry `name` inside `folder`, checked the same way; `field` names
    /// the input in messages.
    Location child(const Location &folder, std::string_view name, std::string_view field) const;

    /// True when `path`, with its links followed, is the root or inside it.
    bool resolvesInside(const std::filesystem::path &path) const;

private:
    explicit StoreRoot(std::filesystem::path dir);
    Location _confined(Location location) const;

    std::filesystem::path _dir;
};

} // namespace store
