/*
 * Saves a download by writing it under a temporary name and renaming it inside the same held
 * folder. SaveFolder and SaveTarget choose the folder and name, and carry an error text instead of
 * failing loudly. SaveFile then goes through open(), write() and place(), and its state is the
 * pair of handle and temporary name. While that pair is set, discard() has a file to remove; a
 * successful place() clears it.
 */
#include "save_target.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Short and fixed, whatever the target's name: a long name plus a suffix
// would pass the file system's length limit.
QString newTempName()
{
    // The 64-bit number is padded to 16 hex digits: 255 gives ".indirme-00000000000000ff.part", 30
    // characters like every other.
    return QStringLiteral(".indirme-%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

constexpr int tempNameTries = 16;

} // namespace

SaveTarget SaveTarget::open(const QString &path)
{
    const QFileInfo where(path);
    SaveTarget target;
    target.m_path = path;
    target.m_name = where.fileName();
    if (!LocalFolder::isOneComponent(target.m_name)) {
        target.m_error = QStringLiteral("not a file name: ") + path;
        return target;
    }
    target.m_folder = LocalFolder::open(where.path());
    target.m_error = target.m_folder.errorString();
    return target;
}

// Empty both for a free name and for a target that isn't open; check isOpen() to tell them apart.
std::optional<EntryId> SaveTarget::existing() const
{
    if (!isOpen())
        return std::nullopt;
    const std::optional<LocalEntry> there = m_folder.entry(m_name);
    return there ? std::optional<EntryId>(there->id) : std::nullopt;
}

// The path and error are read from the member, not from the moved parameter; this relies on
// m_folder being declared first.
SaveFolder::SaveFolder(LocalFolder folder)
    : m_folder(std::move(folder))
    , m_path(m_folder.path())
    , m_error(m_folder.errorString())
{ }

SaveFolder SaveFolder::open(const QString &path)
{
    // The folder chosen may be reached through a link; only what lies below it may not.
    SaveFolder folder(LocalFolder::open(path));
    folder.m_path = path;
    return folder;
}

SaveFolder SaveFolder::subFolder(const QString &name, bool create) const
{
    // A closed parent hands its own error down, so after a chain of calls the last folder still
    // tells what failed first.
    if (!isOpen()) {
        SaveFolder sub;
        sub.m_path = m_path + QLatin1Char('/') + name;
        sub.m_error = m_error;
        return sub;
    }
    return SaveFolder(m_folder.sub(name, create));
}

// Swaps the last part of the path: "/a/b.txt" with "c.txt" gives "/a/c.txt". The folder is taken
// from this target, not opened again by path.
SaveTarget SaveTarget::sibling(const QString &name) const
{
    SaveTarget target;
    target.m_path = QFileInfo(m_path).path() + QLatin1Char('/') + name;
    target.m_name = name;
    if (!isOpen() || !LocalFolder::isOneComponent(name))
        target.m_error = isOpen() ? QStringLiteral("not a file name: ") + name : m_error;
    else
        target.m_folder = m_folder;
    return target;
}

SaveTarget SaveFolder::target(const QString &name) const
{
    SaveTarget target;
    target.m_path = m_path + QLatin1Char('/') + name;
    target.m_name = name;
    // A closed folder passes on its own error; an open one can only be refused here for the name.
    if (!isOpen() || !LocalFolder::isOneComponent(name))
        target.m_error = isOpen() ? QStringLiteral("not a file name: ") + name : m_error;
    else
        target.m_folder = m_folder;
    return target;
}

SaveFile::SaveFile(SaveTarget target, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
{ }

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::fail(const QString &what)
{
    m_error = what;
    return false;
}

bool SaveFile::isOpen() const
{
    return m_handle != NativeDisk::invalidHandle;
}

bool SaveFile::open()
{
    if (isOpen())
        return true;
    if (!m_target.isOpen())
        return fail(m_target.errorString());
    const NativeDisk::Handle folder = m_target.m_folder.handle();
    // Another try is made only when the random name was taken. Any other error ends the loop at
    // once, since a new name would not help.
    for (int attempt = 0; attempt < tempNameTries && !isOpen(); ++attempt) {
        const QString name = newTempName();
        bool exists = false;
        QString error;
        const NativeDisk::Handle file = NativeDisk::createFile(folder, name, &exists, &error);
        if (file == NativeDisk::invalidHandle && !exists)
            return fail(error);
        if (file != NativeDisk::invalidHandle) {
            m_handle = file;
            m_tempName = name;
        }
    }
    if (!isOpen())
        return fail(QStringLiteral("no free temporary file name"));
    // A file saved over keeps its rights (a private file stays private).
    NativeDisk::keepRightsOf(folder, m_target.m_name, m_handle);
    return true;
}

bool SaveFile::write(QByteArrayView data)
{
    if (!isOpen())
        return fail(QStringLiteral("the file is not open"));
    QString error;
    return NativeDisk::write(m_handle, data, &error) || fail(error);
}

// May be called again after Occupied: the temporary file is kept, so the caller can ask the person
// and come back with a wider rule. If nothing was ever opened, it creates the file here and places
// it empty.
SaveFile::Placed SaveFile::place(const ReplaceRule &rule)
{
    if (m_tempName.isEmpty() && !open())
        return Placed::Failed;
    QString error;
    // Flushed before the rename, so the name is not given to content the system has not yet been
    // asked to store. A retry skips a flush that succeeded.
    if (!m_flushed && !NativeDisk::flush(m_handle, &error)) {
        fail(error);
        return Placed::Failed;
    }
    m_flushed = true;
    const NativeDisk::Handle folder = m_target.m_folder.handle();
    const std::optional<LocalEntry> there = m_target.m_folder.entry(m_target.m_name);
    // Stays false when the name looked free, even under Anything. The rename can then still answer
    // Occupied if something took the name after the look.
    bool replace = false;
    if (there) {
        // An entry whose identity can't be read is never the one agreed to.
        if (rule.kind == ReplaceRule::Kind::Nothing
            || (rule.kind == ReplaceRule::Kind::Entry && !rule.entry.sameAs(there->id)))
            return Placed::Occupied;
        replace = true;
    }
    switch (NativeDisk::rename(folder, m_handle, m_tempName, m_target.m_name, replace, &error)) {
    case NativeDisk::Moved::Done:
        NativeDisk::close(m_handle); // it is the target now
        m_handle = NativeDisk::invalidHandle;
        // With the handle and name both cleared, the destructor's discard() finds nothing to
        // remove and the saved file stays.
        m_tempName.clear();
        return Placed::Done;
    case NativeDisk::Moved::Occupied:
        return Placed::Occupied;
    case NativeDisk::Moved::Failed:
        break;
    }
    fail(error);
    return Placed::Failed;
}

// Harmless to repeat: the first call clears both members, and the next finds nothing open.
void SaveFile::discard()
{
    if (!m_tempName.isEmpty() && isOpen())
        NativeDisk::removeFile(m_target.m_folder.handle(), m_handle, m_tempName); // closes it too
    else if (isOpen())
        NativeDisk::close(m_handle);
    m_handle = NativeDisk::invalidHandle;
    m_tempName.clear();
}
