// The copies' folder on Windows. Entries are named by path below the folder
// held open, and a reparse point (link, junction) is never entered: it is
// looked at as itself and removed as itself.

#include "copy_folder_disk.h"

#include <QDir>

#include <windows.h>
#include <sddl.h>

namespace CopyFolderDisk {
namespace {

std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString inside(const LocalFolder &folder, const QString &name)
{
    return folder.path() + QLatin1Char('/') + name;
}

QString lastError()
{
    return QString::fromWCharArray(_wcserror(int(GetLastError())));
}

constexpr int deepest = 32;

bool removeBelow(const QString &folder, int depth)
{
    WIN32_FIND_DATAW found {};
    const HANDLE search = FindFirstFileExW(wide(folder + QStringLiteral("/*")).c_str(), FindExInfoBasic, &found,
        FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool all = true;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const bool isFolder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool isLink = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(wide(path).c_str(), found.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (isFolder && !isLink) {
            all = depth < deepest && removeBelow(path, depth + 1) && all;
            all = RemoveDirectoryW(wide(path).c_str()) && all;
        } else if (isFolder) {
            all = RemoveDirectoryW(wide(path).c_str()) && all; // the junction itself, not what it leads to
        } else {
            all = DeleteFileW(wide(path).c_str()) && all; // a file link goes as itself too
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return all;
}

DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(wide(path).c_str());
}

} // namespace

LocalFolder makePrivateFolder(const LocalFolder &parent, const QString &name, QString *error)
{
    if (!parent.isOpen() || !LocalFolder::isOneComponent(name))
        return {};
    // Owner only, nothing inherited from the folder above.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr)) {
        *error = lastError();
        return {};
    }
    SECURITY_ATTRIBUTES security {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    const bool made = CreateDirectoryW(wide(inside(parent, name)).c_str(), &security);
    if (!made)
        *error = lastError();
    LocalFree(descriptor);
    if (!made)
        return {};
    LocalFolder folder = parent.sub(name, /*create=*/false);
    if (!folder.isOpen())
        *error = folder.errorString();
    return folder;
}

NativeDisk::Handle holdLock(const LocalFolder &folder, const QString &name, QString *error)
{
    // Shared with no one: while it is open, no other run can open it.
    const HANDLE lock = CreateFileW(wide(inside(folder, name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return NativeDisk::invalidHandle;
    }
    return NativeDisk::Handle(lock);
}

void releaseLock(NativeDisk::Handle lock)
{
    if (lock != NativeDisk::invalidHandle)
        CloseHandle(HANDLE(lock));
}

bool isLockFree(const LocalFolder &folder, const QString &name)
{
    const QString path = inside(folder, name);
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    const HANDLE lock = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return false; // held by a running program, or not ours to open
    CloseHandle(lock);
    return true;
}

bool isOwnFolder(const LocalFolder &folder)
{
    // The temporary folder is the user's own; what matters is that this is a
    // real folder, not a junction leading elsewhere.
    if (!folder.isOpen())
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    return GetFileInformationByHandle(HANDLE(folder.handle()), &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool removeTree(const LocalFolder &parent, const QString &name)
{
    const QString path = inside(parent, name);
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false; // not the folder this program made
    const bool emptied = removeBelow(path, 0);
    return emptied && RemoveDirectoryW(wide(path).c_str());
}

bool makePrivateFile(const LocalFolder &, const QString &)
{
    return true; // the folder's owner-only rights are inherited; Windows runs nothing for want of a mode bit
}

bool markFromNetwork(const LocalFolder &folder, const QString &name)
{
    const QString path = inside(folder, name);
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    const HANDLE stream = CreateFileW(wide(path + QStringLiteral(":Zone.Identifier")).c_str(), GENERIC_WRITE, 0,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE)
        return false;
    const QByteArray mark = zoneMark();
    DWORD written = 0;
    const bool done = WriteFile(stream, mark.constData(), DWORD(mark.size()), &written, nullptr)
        && written == DWORD(mark.size());
    CloseHandle(stream);
    return done;
}

} // namespace CopyFolderDisk
