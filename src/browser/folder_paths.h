#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

/// Local folders as the drawn folder chooser walks them.
class FolderPaths : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    /// The folder above the local folder `folder` (a file: URL); an empty
    /// URL at a root, or for what is not a local folder.
    Q_INVOKABLE static QUrl parentFolder(const QUrl &folder);

    /// The folder above `path`, an absolute local path as Qt writes it
    /// ("/home/a", "C:/Users", "//server/share/x"; a drive's or a share's
    /// path may use "\" too); written with "/". Empty at a root ("/", "C:/",
    /// "//server/share") and for a relative path.
    static QString parentOf(const QString &path);
};
