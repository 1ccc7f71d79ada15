#include "folder_paths.h"

namespace {

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// How long the root of `path` is ("/", "C:/", "//server/share"), 0 for a
// relative path, -1 when `path` is only part of a root ("//server", "C:").
qsizetype rootLength(const QString &path)
{
    if (path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == u':')
        return path.size() >= 3 && path.at(2) == u'/' ? 3 : -1;
    if (path.startsWith(u"//")) {
        const qsizetype server = path.indexOf(u'/', 2);
        if (server < 0 || server == 2)
            return -1;
        const qsizetype share = path.indexOf(u'/', server + 1);
        return share < 0 ? path.size() : share;
    }
    return path.startsWith(u'/') ? 1 : 0;
}

} // namespace

QString FolderPaths::parentOf(const QString &path)
{
    QString text = path;
    // "\" separates only where the path is a Windows one (a drive or a
    // share); elsewhere it is part of a name.
    const bool windows
        = text.size() >= 2 && (text.at(1) == u':' || (isSeparator(text.at(0)) && isSeparator(text.at(1))));
    if (windows)
        text.replace(u'\\', u'/');
    const qsizetype root = rootLength(text);
    if (root <= 0)
        return {};
    while (text.size() > root && text.endsWith(u'/'))
        text.chop(1);
    if (text.size() <= root)
        return {};
    const qsizetype cut = text.lastIndexOf(u'/');
    return cut < root ? text.left(root) : text.left(cut);
}

QUrl FolderPaths::parentFolder(const QUrl &folder)
{
    if (!folder.isLocalFile())
        return {};
    // Read from the URL alike on every system: "file:///C:/a" is a drive's
    // folder and "file://server/share/x" a share's, on Linux too.
    QString path = folder.path();
    const bool drive = path.size() >= 3 && path.at(0) == u'/' && path.at(1).isLetter() && path.at(2) == u':';
    if (drive)
        path.remove(0, 1);
    else if (!folder.host().isEmpty())
        path.prepend(QStringLiteral("//") + folder.host());
    const QString parent = parentOf(path);
    if (parent.isEmpty())
        return {};
    return QUrl::fromLocalFile(drive ? u'/' + parent : parent);
}
