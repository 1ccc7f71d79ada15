#include "save_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <algorithm>
#include <string>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Short and fixed, whatever the target's name: a long name plus a suffix
// would pass the file system's length limit.
QString newTempName()
{
    return QStringLiteral(".indirme-%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

bool isOneComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return false;
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
#endif
    return true;
}

constexpr int tempNameTries = 16;

} // namespace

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

#ifndef Q_OS_WIN

struct SaveTarget::Folder {
    int fd = -1;
    ~Folder() { ::close(fd); }
};

namespace {
using FileStatus = struct stat;

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

std::optional<EntryId> entryAt(int folder, const QString &name)
{
    FileStatus status{};
    if (::fstatat(folder, encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return EntryId{quint64(status.st_dev), quint64(status.st_ino)};
}

// Renames `from` to `to` in `folder` only while `to` is free: 0, or the errno
// (EEXIST when `to` is taken).
int renameNoReplace(int folder, const QByteArray &from, const QByteArray &to)
{
#ifdef Q_OS_LINUX
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    // A file system without the no-replace rename: a second name for the
    // file is refused on a taken name just the same.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) == 0) {
        ::unlinkat(folder, from.constData(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // Nor hard links (some network shares): look, then rename. Only a file
    // made in the instant between the two would be replaced.
    FileStatus status{};
    if (::fstatat(folder, to.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}
} // namespace

SaveTarget SaveTarget::open(const QString &path)
{
    const QFileInfo where(path);
    const QString folder = where.path();
    SaveTarget target;
    target.m_path = path;
    target.m_name = where.fileName();
    if (!isOneComponent(target.m_name)) {
        target.m_error = QStringLiteral("not a file name: ") + path;
        return target;
    }
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        target.m_error = qt_error_string(errno);
        return target;
    }
    auto opened = std::make_shared<Folder>();
    opened->fd = fd;
    target.m_folder = std::move(opened);
    return target;
}

std::optional<EntryId> SaveTarget::existing() const
{
    return isOpen() ? entryAt(m_folder->fd, m_name) : std::nullopt;
}

SaveFolder SaveFolder::subFolder(const QString &name, bool create) const
{
    SaveFolder sub;
    sub.m_path = m_path + QLatin1Char('/') + name;
    if (!isOpen() || !isOneComponent(name)) {
        sub.m_error = isOpen() ? QStringLiteral("not a folder name: ") + name : m_error;
        return sub;
    }
    const QByteArray local = encoded(name);
    if (create && ::mkdirat(m_folder->fd, local.constData(), 0777) != 0 && errno != EEXIST) {
        sub.m_error = qt_error_string(errno);
        return sub;
    }
    // O_NOFOLLOW: a link at the name is refused, never entered.
    const int fd = ::openat(m_folder->fd, local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        sub.m_error = qt_error_string(errno);
        return sub;
    }
    auto opened = std::make_shared<SaveTarget::Folder>();
    opened->fd = fd;
    sub.m_folder = std::move(opened);
    return sub;
}

bool SaveFile::isOpen() const
{
    return m_handle >= 0;
}

bool SaveFile::open()
{
    if (isOpen())
        return true;
    if (!m_target.isOpen())
        return fail(m_target.errorString());
    const int folder = m_target.m_folder->fd;
    for (int attempt = 0; attempt < tempNameTries && !isOpen(); ++attempt) {
        const QString name = newTempName();
        // O_EXCL: a new file or nothing; never a link's target.
        const int fd
            = ::openat(folder, encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(qt_error_string(errno));
        if (fd >= 0) {
            m_handle = fd;
            m_tempName = name;
        }
    }
    if (!isOpen())
        return fail(QStringLiteral("no free temporary file name"));
    // A file saved over keeps its permissions (a private file stays private).
    FileStatus status{};
    if (::fstatat(folder, encoded(m_target.m_name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode))
        ::fchmod(int(m_handle), status.st_mode & 0777);
    return true;
}

bool SaveFile::write(QByteArrayView data)
{
    if (!isOpen())
        return fail(QStringLiteral("the file is not open"));
    const char *at = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(int(m_handle), at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? qt_error_string(errno) : QStringLiteral("nothing written"));
        at += n;
        left -= n;
    }
    return true;
}

bool SaveFile::sync()
{
    if (m_synced)
        return true;
#ifdef Q_OS_DARWIN
    const int synced = ::fsync(int(m_handle));
#else
    const int synced = ::fdatasync(int(m_handle));
#endif
    if (synced != 0 && errno != EINVAL) // EINVAL: nothing to sync to (a special file system)
        return fail(qt_error_string(errno));
    m_synced = true;
    return true;
}

SaveFile::Placed SaveFile::rename(const ReplaceRule &rule)
{
    const int folder = m_target.m_folder->fd;
    const QByteArray from = encoded(m_tempName);
    const QByteArray to = encoded(m_target.m_name);
    const std::optional<EntryId> there = m_target.existing();
    if (there) {
        if (rule.kind == ReplaceRule::Kind::Nothing || (rule.kind == ReplaceRule::Kind::Entry && rule.entry != *there))
            return Placed::Occupied;
        // A plain rename replaces the entry itself: a link goes, what it points to is never touched.
        if (::renameat(folder, from.constData(), folder, to.constData()) != 0) {
            fail(qt_error_string(errno));
            return Placed::Failed;
        }
        return Placed::Done;
    }
    if (const int error = renameNoReplace(folder, from, to); error != 0) {
        if (error == EEXIST)
            return Placed::Occupied;
        fail(qt_error_string(error));
        return Placed::Failed;
    }
    return Placed::Done;
}

void SaveFile::discard()
{
    if (isOpen())
        ::close(int(m_handle));
    m_handle = -1;
    if (!m_tempName.isEmpty())
        ::unlinkat(m_target.m_folder->fd, encoded(m_tempName).constData(), 0);
    m_tempName.clear();
}

#else // Q_OS_WIN

struct SaveTarget::Folder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path; // ends in a separator
    ~Folder() { CloseHandle(handle); }
    std::wstring pathOf(const QString &name) const { return path + name.toStdWString(); }
};

namespace {
QString lastError()
{
    return qt_error_string(int(GetLastError()));
}

// The entry itself, a reparse point (link, junction) included, never what it points to.
std::optional<EntryId> entryAt(const std::wstring &path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    EntryId id; // zero when the entry can't be opened: then only the name tells it
    const HANDLE entry
        = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(entry, &info))
            id = {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        CloseHandle(entry);
    }
    return id;
}
} // namespace

SaveTarget SaveTarget::open(const QString &path)
{
    const QFileInfo where(path);
    const QString folder = where.path();
    SaveTarget target;
    target.m_path = path;
    target.m_name = where.fileName();
    if (!isOneComponent(target.m_name)) {
        target.m_error = QStringLiteral("not a file name: ") + path;
        return target;
    }
    std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    // Held without delete sharing: the folder can't be renamed or removed
    // while a download needs it, so its path keeps naming the folder opened.
    const HANDLE handle = CreateFileW(native.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        target.m_error = lastError();
        return target;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        target.m_error = QStringLiteral("not a folder: ") + folder;
        CloseHandle(handle);
        return target;
    }
    if (!native.empty() && native.back() != L'\\')
        native += L'\\';
    auto opened = std::make_shared<Folder>();
    opened->handle = handle;
    opened->path = std::move(native);
    target.m_folder = std::move(opened);
    return target;
}

std::optional<EntryId> SaveTarget::existing() const
{
    return isOpen() ? entryAt(m_folder->pathOf(m_name)) : std::nullopt;
}

SaveFolder SaveFolder::subFolder(const QString &name, bool create) const
{
    SaveFolder sub;
    sub.m_path = m_path + QLatin1Char('/') + name;
    if (!isOpen() || !isOneComponent(name)) {
        sub.m_error = isOpen() ? QStringLiteral("not a folder name: ") + name : m_error;
        return sub;
    }
    const std::wstring native = m_folder->pathOf(name);
    if (create && !CreateDirectoryW(native.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        sub.m_error = lastError();
        return sub;
    }
    // Held without delete sharing, as a download's folder is; a reparse
    // point (link, junction) is opened as itself and refused.
    const HANDLE handle = CreateFileW(native.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        sub.m_error = lastError();
        return sub;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        sub.m_error = QStringLiteral("not a folder: ") + sub.m_path;
        CloseHandle(handle);
        return sub;
    }
    auto opened = std::make_shared<SaveTarget::Folder>();
    opened->handle = handle;
    opened->path = native + L'\\';
    sub.m_folder = std::move(opened);
    return sub;
}

bool SaveFile::isOpen() const
{
    return m_handle != -1;
}

bool SaveFile::open()
{
    if (isOpen())
        return true;
    if (!m_target.isOpen())
        return fail(m_target.errorString());
    for (int attempt = 0; attempt < tempNameTries && !isOpen(); ++attempt) {
        const QString name = newTempName();
        // CREATE_NEW: a new file or nothing; an existing link is never opened.
        const HANDLE file = CreateFileW(m_target.m_folder->pathOf(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return fail(qt_error_string(int(error)));
            continue;
        }
        m_handle = reinterpret_cast<qintptr>(file);
        m_tempName = name;
    }
    return isOpen() || fail(QStringLiteral("no free temporary file name"));
}

bool SaveFile::write(QByteArrayView data)
{
    if (!isOpen())
        return fail(QStringLiteral("the file is not open"));
    const char *at = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const DWORD piece = DWORD(std::min<qsizetype>(left, 64 * 1024 * 1024));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(m_handle), at, piece, &written, nullptr) || written == 0)
            return fail(lastError());
        at += written;
        left -= written;
    }
    return true;
}

bool SaveFile::sync()
{
    if (m_synced)
        return true;
    // Closed here as well: a file still open can't be moved.
    const HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    const bool flushed = FlushFileBuffers(file);
    const QString error = flushed ? QString() : lastError();
    CloseHandle(file);
    m_handle = -1;
    if (!flushed)
        return fail(error);
    m_synced = true;
    return true;
}

SaveFile::Placed SaveFile::rename(const ReplaceRule &rule)
{
    const std::wstring from = m_target.m_folder->pathOf(m_tempName);
    const std::wstring to = m_target.m_folder->pathOf(m_target.m_name);
    const std::optional<EntryId> there = m_target.existing();
    if (there) {
        if (rule.kind == ReplaceRule::Kind::Nothing || (rule.kind == ReplaceRule::Kind::Entry && rule.entry != *there))
            return Placed::Occupied;
        const DWORD attributes = GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // A junction or a link to a folder: the link goes, never what
            // it points to. A real folder stays, and the download fails.
            if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                fail(QStringLiteral("a folder has that name"));
                return Placed::Failed;
            }
            if (!RemoveDirectoryW(to.c_str())) {
                fail(lastError());
                return Placed::Failed;
            }
        } else if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return Placed::Done; // replaces the entry itself: a link goes, what it points to is never touched
        } else {
            fail(lastError());
            return Placed::Failed;
        }
    }
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
        return Placed::Done;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Placed::Occupied;
    fail(qt_error_string(int(error)));
    return Placed::Failed;
}

void SaveFile::discard()
{
    if (isOpen())
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
    if (!m_tempName.isEmpty())
        DeleteFileW(m_target.m_folder->pathOf(m_tempName).c_str());
    m_tempName.clear();
}

#endif

SaveFolder SaveFolder::open(const QString &path)
{
    // Opened as a download's folder is: the folder chosen may be reached
    // through a link, only what lies below it may not.
    const SaveTarget target = SaveTarget::open(path + QStringLiteral("/x"));
    SaveFolder folder;
    folder.m_path = path;
    folder.m_folder = target.m_folder;
    folder.m_error = target.errorString();
    return folder;
}

SaveTarget SaveFolder::target(const QString &name) const
{
    SaveTarget target;
    target.m_path = m_path + QLatin1Char('/') + name;
    target.m_name = name;
    if (!isOpen() || !isOneComponent(name))
        target.m_error = isOpen() ? QStringLiteral("not a file name: ") + name : m_error;
    else
        target.m_folder = m_folder;
    return target;
}

SaveFile::Placed SaveFile::place(const ReplaceRule &rule)
{
    if (m_tempName.isEmpty() && !open())
        return Placed::Failed;
    if (!sync())
        return Placed::Failed;
    const Placed placed = rename(rule);
    if (placed == Placed::Done) {
        m_tempName.clear(); // it is the target now
        discard();
    }
    return placed;
}
