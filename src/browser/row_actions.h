#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

/// What can be done to a row of the list, and to which rows: the menu shows
/// and the screen's state runs an action only where it applies.
class RowActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Action { Download, Rename, Delete };
    Q_ENUM(Action)

    using QObject::QObject;

    /// Only files are downloaded; folders and files alike are renamed and deleted.
    Q_INVOKABLE static bool applies(RowActions::Action action, bool isFolder);
};
