#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class EntryListModel;

/// Finding rows by name for the keyboard: type-ahead and the folder a
/// "back" came from.
class RowSearch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    /// The first row at or after `from` (wrapping round) whose name starts
    /// with `prefix`, compared without case and with Turkish casing; -1 when
    /// none does.
    Q_INVOKABLE static int startingWith(const EntryListModel *rows, const QString &prefix, int from);
    /// The row of the folder named exactly `name`; -1 when there is none.
    Q_INVOKABLE static int folderNamed(const EntryListModel *rows, const QString &name);
    /// The first row, folder or file, named exactly `name`; -1 when there is none.
    Q_INVOKABLE static int named(const EntryListModel *rows, const QString &name);

    /// The form names are compared in: case folded, and every i of Turkish
    /// (i, I, İ, ı) one letter, so "i" finds "İzmir" and "Images" alike.
    static QString folded(const QString &text);
};
