#pragma once

// Links and junctions made by the Windows tests, and looks at entries as
// themselves (a reparse point is never followed).

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

inline std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).toStdWString();
}

inline QString lastError()
{
    return qt_error_string(int(GetLastError()));
}

inline bool isReparsePoint(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool isRegularFile(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
        && !(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
}

enum class Link { File, Dangling, Junction, Folder };

// Makes `link` point to `to` (a file link, a junction or a folder link):
// an empty string, or why it can't be made here.
inline QString makeLink(Link kind, const QString &link, const QString &to)
{
    if (kind != Link::Junction) {
        // Developer mode on Windows 10+ lets anyone make one; wine makes a POSIX link.
        const DWORD flags
            = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (kind == Link::Folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
        if (!CreateSymbolicLinkW(native(link).c_str(), native(to).c_str(), flags))
            return QStringLiteral("no symbolic link: ") + lastError();
        // Wine 8's CreateSymbolicLinkW says yes and makes nothing.
        if (!isReparsePoint(link))
            return QStringLiteral("CreateSymbolicLinkW made no link here (wine: a stub)");
        return {};
    }
    if (!CreateDirectoryW(native(link).c_str(), nullptr))
        return QStringLiteral("no folder for the junction: ") + lastError();
    const HANDLE folder = CreateFileW(native(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return QStringLiteral("junction folder not opened: ") + lastError();
    // A mount point's data: the NT path, then the name shown, each ended by a NUL.
    const std::wstring substitute = L"\\??\\" + native(to);
    const std::wstring print = native(to);
    const WORD substituteBytes = WORD(substitute.size() * sizeof(wchar_t));
    const WORD printBytes = WORD(print.size() * sizeof(wchar_t));
    const WORD dataBytes = WORD(4 * sizeof(WORD) + substituteBytes + printBytes + 2 * sizeof(wchar_t));
    QByteArray buffer(8 + dataBytes, '\0');
    auto put = [&](int at, const void *data, size_t size) { std::memcpy(buffer.data() + at, data, size); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD header[] = {dataBytes, 0, 0, substituteBytes, WORD(substituteBytes + sizeof(wchar_t)), printBytes};
    put(0, &tag, sizeof tag);
    put(4, header, sizeof header);
    put(16, substitute.c_str(), substituteBytes);
    put(16 + substituteBytes + sizeof(wchar_t), print.c_str(), printBytes);
    DWORD returned = 0;
    const bool set = DeviceIoControl(
        folder, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    // Wine 8 answers "not supported".
    const QString why = set ? QString() : QStringLiteral("no junction (FSCTL_SET_REPARSE_POINT): ") + lastError();
    CloseHandle(folder);
    if (!set)
        RemoveDirectoryW(native(link).c_str());
    return why;
}

// Removes a link made by makeLink() as itself, never what it points to.
inline void removeLink(const QString &link)
{
    const DWORD attributes = GetFileAttributesW(native(link).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        RemoveDirectoryW(native(link).c_str());
    else
        DeleteFileW(native(link).c_str());
}
