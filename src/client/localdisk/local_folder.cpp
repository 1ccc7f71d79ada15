/*
 * Builds held folders on NativeDisk handles. A chain starts from a path in open(), and sub()
 * reaches each further level through its parent's handle, while the joined path serves only for
 * display and messages. A failed step returns a folder that is not open but carries its path and
 * reason. Copies share one handle, closed with the last of them.
 */
#include "local_folder.h"

LocalFolder LocalFolder::failed(QString path, ReadFailure failure, QString error)
{
    LocalFolder folder;
    folder.m_path = std::move(path);
    folder.m_failure = failure;
    folder.m_error = std::move(error);
    return folder;
}

bool LocalFolder::isOneComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return false;
#ifdef Q_OS_WIN
    // Here a backslash also separates folders, and a colon can name a stream: "a.txt:x" is stream
    // x of a.txt.
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
#endif
    return true;
}

LocalFolder LocalFolder::open(const QString &path)
{
    QString error;
    const NativeDisk::Handle handle = NativeDisk::openFolderPath(path, &error);
    if (handle == NativeDisk::invalidHandle)
        return failed(path, ReadFailure::Failed, error);
    auto held = std::make_shared<Held>();
    held->handle = handle;
    LocalFolder folder;
    folder.m_held = std::move(held);
    folder.m_path = path;
    // When the identity can't be read, the folder stays open with an unknown id.
    if (const std::optional<LocalEntry> self = NativeDisk::entryOf(handle))
        folder.m_id = self->id;
    return folder;
}

LocalFolder LocalFolder::sub(const QString &name, bool create, EntryId expected) const
{
    const QString path = m_path + QLatin1Char('/') + name;
    // The parent's failure passes down: below a Gone "a", "a/b" is Gone too.
    if (!isOpen())
        return failed(path, m_failure, m_error);
    if (!isOneComponent(name))
        return failed(path, ReadFailure::Changed, QStringLiteral("not a folder name: ") + name);
    QString error;
    bool gone = false;
    const NativeDisk::Handle handle = NativeDisk::openSubFolder(this->handle(), name, create, &error, &gone);
    if (handle == NativeDisk::invalidHandle)
        return failed(path, gone ? ReadFailure::Gone : ReadFailure::Changed, error);
    // Held owns the handle before the identity check, so the early return below closes it.
    auto held = std::make_shared<Held>();
    held->handle = handle;
    const std::optional<LocalEntry> self = NativeDisk::entryOf(handle);
    const EntryId id = self ? self->id : EntryId{};
    // An unreadable identity is all zero and so fails a known expectation.
    if (expected.isKnown() && !expected.sameAs(id))
        return failed(path, ReadFailure::Changed, QStringLiteral("another folder is at its name now: ") + path);
    LocalFolder folder;
    folder.m_held = std::move(held);
    folder.m_path = path;
    folder.m_id = id;
    return folder;
}

std::optional<LocalEntry> LocalFolder::entry(const QString &name) const
{
    // A folder that is not open gives the same empty answer as a free name.
    if (!isOpen() || !isOneComponent(name))
        return std::nullopt;
    return NativeDisk::entryAt(handle(), name);
}

bool LocalFolder::list(const std::function<bool(const LocalEntry &)> &each, QString *error) const
{
    if (!isOpen()) {
        *error = m_error;
        return false;
    }
    return NativeDisk::listFolder(handle(), each, error);
}
