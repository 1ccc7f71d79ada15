// The local-disk layer's native steps on Windows: every entry below the
// chosen folder is opened with NtCreateFile relative to a held folder handle
// (one name, never through a reparse point), renamed and removed by handle.

#include "native_disk.h"

#include <QDir>
#include <QFileInfo>

#include <qt_windows.h>

#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace NativeDisk {

namespace {

// The few NTSTATUS values looked at (ntstatus.h clashes with winnt.h).
constexpr NTSTATUS nameNotFound = NTSTATUS(0xC0000034L);
constexpr NTSTATUS pathNotFound = NTSTATUS(0xC000003AL);
constexpr NTSTATUS nameInvalid = NTSTATUS(0xC0000033L);
constexpr NTSTATUS nameCollision = NTSTATUS(0xC0000035L);
constexpr NTSTATUS deletePending = NTSTATUS(0xC0000056L);
constexpr NTSTATUS notADirectory = NTSTATUS(0xC0000103L);
constexpr NTSTATUS accessDenied = NTSTATUS(0xC0000022L);
constexpr NTSTATUS sharingViolation = NTSTATUS(0xC0000043L);

// Reads share nothing that would stop others; held folders and new files
// don't share delete, so they can't be renamed or removed under us.
constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG shareHeld = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK folderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
constexpr ULONG shownAttributes
    = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

HANDLE native(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

Handle ours(HANDLE handle)
{
    return reinterpret_cast<Handle>(handle);
}

bool setError(QString *error, DWORD code)
{
    if (error)
        *error = qt_error_string(int(code));
    return false;
}

DWORD dosError(NTSTATUS status)
{
    return RtlNtStatusToDosError(status);
}

// A handle closed when it goes out of scope, unless taken.
class Owned
{
public:
    explicit Owned(HANDLE handle = INVALID_HANDLE_VALUE)
        : m_handle(handle)
    { }
    ~Owned()
    {
        if (isValid())
            CloseHandle(m_handle);
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    bool isValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    HANDLE take() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }
    void reset(HANDLE handle)
    {
        if (isValid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// Opens `name` (one component; empty: `folder` itself again) relative to
// `folder`. The status; `*opened` on success.
NTSTATUS openRelative(HANDLE folder, const QString &name, ACCESS_MASK access, ULONG share, ULONG disposition,
    ULONG options, Owned *opened)
{
    const std::wstring wide = name.toStdWString();
    if (wide.size() * sizeof(wchar_t) > 0xfffe)
        return nameNotFound;
    UNICODE_STRING object;
    object.Buffer = const_cast<PWSTR>(wide.c_str());
    object.Length = USHORT(wide.size() * sizeof(wchar_t));
    object.MaximumLength = object.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(&handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (NT_SUCCESS(status))
        opened->reset(handle);
    return status;
}

bool isMissing(NTSTATUS status)
{
    // A name the file system can't hold names nothing there.
    return status == nameNotFound || status == pathNotFound || status == nameInvalid;
}

struct Seen {
    DWORD attributes = 0;
    EntryId id;
    qint64 size = 0;
};

// Who and what an open entry is. The 128-bit id where the file system has
// one (the 64-bit file index is not unique on ReFS), folded when it needs
// more than 64 bits; else the volume serial and file index. Under wine the
// latter fails for entries reached below a folder moved meanwhile.
std::optional<Seen> look(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        || !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return std::nullopt;
    Seen seen;
    seen.attributes = basic.FileAttributes;
    seen.size = qint64(standard.EndOfFile.QuadPart);
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        quint64 low = 0;
        quint64 high = 0;
        std::memcpy(&low, id.FileId.Identifier, sizeof low);
        std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
        seen.id = {id.VolumeSerialNumber, low ^ high};
        return seen;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info))
        seen.id = {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return seen;
}

bool isLink(DWORD attributes)
{
    return attributes & FILE_ATTRIBUTE_REPARSE_POINT;
}

bool isFolder(DWORD attributes)
{
    return attributes & FILE_ATTRIBUTE_DIRECTORY;
}

LocalEntry entryFrom(const QString &name, DWORD attributes, EntryId id, qint64 size, bool diskFile)
{
    LocalEntry entry;
    entry.name = name;
    entry.id = id;
    if (isLink(attributes))
        entry.kind = EntryKind::Link;
    else if (isFolder(attributes))
        entry.kind = EntryKind::Folder;
    else if (diskFile)
        entry.kind = EntryKind::File;
    if (entry.kind == EntryKind::File)
        entry.size = size;
    return entry;
}

// The entry at `name` opened as itself, for looking at only.
NTSTATUS openAsItself(HANDLE folder, const QString &name, ACCESS_MASK access, Owned *opened)
{
    return openRelative(folder, name, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll, FILE_OPEN,
        FILE_OPEN_REPARSE_POINT, opened);
}

bool setAttributes(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO basic{}; // zero times: left as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// Renames `file` to `to` inside `folder`, by handle: the NTSTATUS.
// FILE_RENAME_INFORMATION straight to ntdll: wine's SetFileInformationByHandle
// refuses a RootDirectory (ERROR_INVALID_PARAMETER), the native call takes it.
NTSTATUS renameByHandle(HANDLE folder, HANDLE file, const QString &to, bool replace)
{
    const std::wstring wide = to.toStdWString();
    const ULONG nameBytes = ULONG(wide.size() * sizeof(wchar_t));
    QByteArray buffer(qsizetype(offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes + sizeof(wchar_t)), '\0');
    auto *info = reinterpret_cast<FILE_RENAME_INFORMATION *>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = folder;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, wide.c_str(), nameBytes);
    IO_STATUS_BLOCK io{};
    return NtSetInformationFile(file, &io, info, ULONG(buffer.size()), FileRenameInformation);
}

bool deleteByHandle(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The chosen folder's path in its long form: no MAX_PATH limit on the way.
std::wstring longPath(const QString &path)
{
    const QString clean = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (clean.startsWith(QLatin1String("\\\\?\\")) || clean.startsWith(QLatin1String("\\\\.\\")))
        return clean.toStdWString();
    if (clean.startsWith(QLatin1String("\\\\")))
        return (QLatin1String("\\\\?\\UNC\\") + clean.mid(2)).toStdWString();
    if (clean.size() >= 2 && clean.at(1) == QLatin1Char(':'))
        return (QLatin1String("\\\\?\\") + (clean.size() == 2 ? clean + QLatin1Char('\\') : clean)).toStdWString();
    return clean.toStdWString();
}

} // namespace

void close(Handle handle)
{
    if (handle != invalidHandle)
        CloseHandle(native(handle));
}

Handle openFolderPath(const QString &path, QString *error)
{
    // Links on the way are followed (the person chose this folder); held
    // without delete sharing, so it can't be renamed or removed meanwhile.
    const HANDLE folder = CreateFileW(
        longPath(path).c_str(), folderAccess, shareHeld, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return setError(error, GetLastError()), invalidHandle;
    Owned held(folder);
    const std::optional<Seen> seen = look(held.get());
    if (!seen || !isFolder(seen->attributes)) {
        if (error)
            *error = QStringLiteral("not a folder: ") + path;
        return invalidHandle;
    }
    return ours(held.take());
}

Handle openSubFolder(Handle folder, const QString &name, bool create, QString *error, bool *gone)
{
    Owned sub;
    const NTSTATUS status = openRelative(native(folder), name, folderAccess, shareHeld,
        create ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &sub);
    if (!NT_SUCCESS(status)) {
        *gone = isMissing(status);
        if (status == notADirectory && error)
            *error = QStringLiteral("not a folder: ") + name;
        else
            setError(error, dosError(status));
        return invalidHandle;
    }
    // A junction or folder link is opened as itself: refused, never entered.
    const std::optional<Seen> seen = look(sub.get());
    if (!seen || isLink(seen->attributes) || !isFolder(seen->attributes)) {
        if (error)
            *error = QStringLiteral("a link is at the folder's name: ") + name;
        return invalidHandle;
    }
    return ours(sub.take());
}

std::optional<LocalEntry> entryAt(Handle folder, const QString &name)
{
    Owned entry;
    const NTSTATUS status = openAsItself(native(folder), name, 0, &entry);
    if (isMissing(status))
        return std::nullopt;
    if (!NT_SUCCESS(status)) {
        // There, but not to be opened (being deleted, or refused): who it is stays unknown.
        LocalEntry unknown;
        unknown.name = name;
        return unknown;
    }
    std::optional<LocalEntry> seen = entryOf(ours(entry.get()));
    if (!seen) {
        LocalEntry unknown;
        unknown.name = name;
        return unknown;
    }
    seen->name = name;
    return seen;
}

std::optional<LocalEntry> entryOf(Handle handle)
{
    const std::optional<Seen> seen = look(native(handle));
    if (!seen)
        return std::nullopt;
    const bool diskFile = GetFileType(native(handle)) == FILE_TYPE_DISK;
    return entryFrom(QString(), seen->attributes, seen->id, seen->size, diskFile);
}

bool listFolder(Handle folder, const std::function<bool(const LocalEntry &)> &each, QString *error)
{
    // A handle of its own: a listing's place is kept per handle, and the
    // held one may be listed from another thread meanwhile.
    Owned copy;
    const NTSTATUS status = openRelative(
        native(folder), QString(), FILE_LIST_DIRECTORY | SYNCHRONIZE, shareAll, FILE_OPEN, FILE_DIRECTORY_FILE, &copy);
    if (!NT_SUCCESS(status))
        return setError(error, dosError(status));
    // 8-byte aligned, as the entries in it are.
    constexpr DWORD bufferBytes = 64 * 1024;
    std::unique_ptr<quint64[]> buffer(new quint64[bufferBytes / sizeof(quint64)]);
    bool restart = true;
    for (;;) {
        if (!GetFileInformationByHandleEx(copy.get(),
                restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo, buffer.get(), bufferBytes)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NO_MORE_FILES)
                return true;
            return setError(error, code);
        }
        restart = false;
        const char *at = reinterpret_cast<const char *>(buffer.get());
        for (;;) {
            const auto *found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(at);
            const QString name
                = QString::fromWCharArray(found->FileName, qsizetype(found->FileNameLength / sizeof(WCHAR)));
            if (name != QLatin1String(".") && name != QLatin1String("..")) {
                // Its identity read as entryOf() reads it, so the two always agree.
                std::optional<LocalEntry> entry = entryAt(ours(copy.get()), name);
                if (entry && !entry->id.isKnown()) // not to be opened: what it is as listed
                    entry->kind = entryFrom(name, found->FileAttributes, {}, 0, false).kind;
                if (entry && !each(*entry))
                    return true;
            }
            if (found->NextEntryOffset == 0)
                break;
            at += found->NextEntryOffset;
        }
    }
}

Handle openForReading(Handle folder, const QString &name, ReadFailure *failure, QString *error)
{
    // Deletion shared: the file read is the one opened, whatever its name does.
    Owned file;
    const NTSTATUS status = openRelative(
        native(folder), name, GENERIC_READ, shareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT | FILE_SEQUENTIAL_ONLY, &file);
    if (!NT_SUCCESS(status)) {
        *failure = (isMissing(status) || status == deletePending)    ? ReadFailure::Gone
            : (status == accessDenied || status == sharingViolation) ? ReadFailure::Denied
                                                                     : ReadFailure::Failed;
        return setError(error, dosError(status)), invalidHandle;
    }
    const std::optional<Seen> seen = look(file.get());
    if (!seen || isLink(seen->attributes) || isFolder(seen->attributes) || GetFileType(file.get()) != FILE_TYPE_DISK) {
        *failure = ReadFailure::Changed;
        if (error)
            *error = QStringLiteral("not a regular file: ") + name;
        return invalidHandle;
    }
    *failure = ReadFailure::None;
    return ours(file.take());
}

qint64 readAt(Handle file, qint64 offset, char *data, qint64 size, QString *error)
{
    OVERLAPPED at{};
    at.Offset = DWORD(quint64(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD read = 0;
    const DWORD piece = DWORD(std::min<qint64>(size, 64 * 1024 * 1024));
    if (ReadFile(native(file), data, piece, &read, &at))
        return qint64(read);
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF)
        return 0;
    return setError(error, code), -1;
}

Handle createFile(Handle folder, const QString &name, bool *exists, QString *error)
{
    // FILE_CREATE: a new file or nothing; whatever is at the name, a link
    // included, is never opened. DELETE: renamed and removed by this handle;
    // its attributes are read and set through it (GENERIC_WRITE reads none).
    Owned file;
    const NTSTATUS status = openRelative(native(folder), name,
        GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ,
        FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &file);
    if (!NT_SUCCESS(status)) {
        *exists = status == nameCollision;
        return setError(error, dosError(status)), invalidHandle;
    }
    return ours(file.take());
}

void keepRightsOf(Handle folder, const QString &name, Handle file)
{
    Owned target;
    if (!NT_SUCCESS(openAsItself(native(folder), name, READ_CONTROL, &target)))
        return;
    const std::optional<Seen> seen = look(target.get());
    if (!seen || isLink(seen->attributes) || isFolder(seen->attributes) || GetFileType(target.get()) != FILE_TYPE_DISK)
        return;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(
            target.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor)
        == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                               : UNPROTECTED_DACL_SECURITY_INFORMATION;
        SetSecurityInfo(
            native(file), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr, dacl, nullptr);
        LocalFree(descriptor);
    }
    // Read-only is given at the rename: a read-only temporary couldn't be removed.
    if (const DWORD kept = seen->attributes & shownAttributes)
        setAttributes(native(file), kept);
}

bool write(Handle file, QByteArrayView data, QString *error)
{
    const char *at = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const DWORD piece = DWORD(std::min<qsizetype>(left, 64 * 1024 * 1024));
        DWORD written = 0;
        if (!WriteFile(native(file), at, piece, &written, nullptr))
            return setError(error, GetLastError());
        if (written == 0) {
            if (error)
                *error = QStringLiteral("nothing written");
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

bool flush(Handle file, QString *error)
{
    return FlushFileBuffers(native(file)) || setError(error, GetLastError());
}

namespace {
// Makes the entry at `to` one that a rename with replacing can take: a
// junction or folder link is removed as itself, never what it points to (a
// rename can't replace a folder entry); a real folder stays (false). A
// read-only file loses its mark for the moment (`*readOnly`: its id).
bool clearForReplace(HANDLE folder, const QString &to, std::optional<EntryId> *readOnly, QString *error)
{
    Owned there;
    if (!NT_SUCCESS(openAsItself(folder, to, DELETE | FILE_WRITE_ATTRIBUTES, &there))
        && !NT_SUCCESS(openAsItself(folder, to, 0, &there)))
        return true; // nothing there, or not ours to look at: the rename itself says
    const std::optional<Seen> seen = look(there.get());
    if (!seen)
        return true;
    if (isFolder(seen->attributes)) {
        if (!isLink(seen->attributes)) {
            if (error)
                *error = QStringLiteral("a folder has that name");
            return false;
        }
        // The link goes when this handle closes, before the rename.
        if (!deleteByHandle(there.get()))
            return setError(error, GetLastError());
        return true;
    }
    if (!isLink(seen->attributes) && (seen->attributes & FILE_ATTRIBUTE_READONLY)
        && setAttributes(there.get(), seen->attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        *readOnly = seen->id;
    return true;
}

// Marks the entry at `name` read-only again, if it is still `id`.
void markReadOnly(HANDLE folder, const QString &name, EntryId id)
{
    Owned entry;
    if (!NT_SUCCESS(openAsItself(folder, name, FILE_WRITE_ATTRIBUTES, &entry)))
        return;
    if (const std::optional<Seen> seen = look(entry.get()); seen && seen->id.sameAs(id))
        setAttributes(entry.get(), (seen->attributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY);
}
} // namespace

Moved rename(Handle folder, Handle file, const QString &, const QString &to, bool replace, QString *error)
{
    std::optional<EntryId> readOnly;
    if (replace && !clearForReplace(native(folder), to, &readOnly, error))
        return Moved::Failed;
    const NTSTATUS status = renameByHandle(native(folder), native(file), to, replace);
    if (NT_SUCCESS(status)) {
        // A read-only file saved over: the new one is read-only too.
        if (readOnly) {
            if (const std::optional<Seen> mine = look(native(file)))
                setAttributes(
                    native(file), (mine->attributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY);
        }
        return Moved::Done;
    }
    if (readOnly)
        markReadOnly(native(folder), to, *readOnly); // left as it was
    if (!replace && status == nameCollision)
        return Moved::Occupied;
    return setError(error, dosError(status)), Moved::Failed;
}

void removeFile(Handle, Handle file, const QString &)
{
    // By handle: our own file goes, whatever has its name meanwhile.
    deleteByHandle(native(file));
    CloseHandle(native(file));
}

} // namespace NativeDisk
