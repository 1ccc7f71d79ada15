#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>

/// The rows of the folder on show: one per valid folder entry, in the
/// server's order, then one per valid file entry. A model rather than a
/// QVariantList so a folder of 100,000 entries is handed to the view once and
/// only the visible rows are ever built.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen's state owns its rows")
public:
    enum Role {
        NameRole = Qt::UserRole + 1, ///< the entry's "name"
        PathRole, ///< the entry's "path", sent back unchanged
        IsFolderRole, ///< true for rows made from the "folders" array
        SizeTextRole, ///< "12.34 KB" for files with a numeric size, else empty
        ShownNameRole, ///< the name as shown: hidden characters written out (see visibleName)
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    struct Row {
        QJsonObject entry;
        QString name;
        QString shownName;
        QString path;
        QString sizeText;
        bool isFolder = false;
    };

    /// The rows of a listing. Entries that are not objects or lack a text
    /// "name" or "path" are left out: the view could neither show nor act on
    /// them. Touches no model, so it may run on any thread.
    static QList<Row> rowsFor(const QJsonArray &folders, const QJsonArray &files);

    /// Replaces every row.
    void setRows(QList<Row> rows);
    void setEntries(const QJsonArray &folders, const QJsonArray &files) { setRows(rowsFor(folders, files)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The listing entry of a row, unchanged.
    QJsonObject entry(int row) const;

private:
    QList<Row> m_rows;
};

/// A file's size as the list shows it: bytes / 1024 with two decimals, a
/// point whatever the locale, no grouping, then " KB". Empty when the size
/// is not a number.
QString sizeText(const QJsonValue &size);
