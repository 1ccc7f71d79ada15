#pragma once

#include "local_entry.h"
#include "native_disk.h"

#include <functional>
#include <memory>
#include <optional>

/// A local folder held open. Every later step inside it (a sub-folder, a
/// look at an entry, a listing, a file opened or made) acts on the held
/// folder and never through a link at a name, so nothing placed or swapped
/// in the tree meanwhile can lead a read or a write elsewhere.
class LocalFolder
{
public:
    LocalFolder() = default;
    /// The folder at `path`, the one the person chose (links on the way to
    /// it followed: that is their choice).
    static LocalFolder open(const QString &path);

    bool isOpen() const { return m_held != nullptr; }
    /// Why it is not open: Gone, Changed (a link, not a folder, another
    /// folder than expected) or Failed.
    ReadFailure failure() const { return m_failure; }
    QString errorString() const { return m_error; }
    /// The path it was reached by, for showing only.
    QString path() const { return m_path; }
    EntryId id() const { return m_id; }
    NativeDisk::Handle handle() const { return m_held ? m_held->handle : NativeDisk::invalidHandle; }

    /// The sub-folder `name`, made first when `create` and missing; when
    /// `expected` is known, only that very folder.
    LocalFolder sub(const QString &name, bool create, EntryId expected = {}) const;
    /// What is at `name`, a link as itself; nothing when the name is free.
    std::optional<LocalEntry> entry(const QString &name) const;
    bool list(const std::function<bool(const LocalEntry &)> &each, QString *error) const;

    /// True for a name that is one path component here.
    static bool isOneComponent(const QString &name);

private:
    struct Held {
        NativeDisk::Handle handle = NativeDisk::invalidHandle;
        ~Held() { NativeDisk::close(handle); }
    };
    static LocalFolder failed(QString path, ReadFailure failure, QString error);

    std::shared_ptr<const Held> m_held;
    QString m_path;
    QString m_error;
    ReadFailure m_failure = ReadFailure::None;
    EntryId m_id;
};
