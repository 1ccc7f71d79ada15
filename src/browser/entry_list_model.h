#pragma once

#include "listing_answer.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

/// The rows of the folder on show: one per valid folder entry, in the
/// server's order, then one per valid file entry. A model rather than a
/// QVariantList so a folder of 100,000 entries is handed to the view once and
/// only the visible rows are ever built; it presents the listing's own rows
/// (shared with the screen's state), never a copy of them.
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

    /// Replaces every row.
    void setRows(ListingRows folders, ListingRows files);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    ListingRows m_folders;
    ListingRows m_files;
};

/// A file's size as the list shows it: bytes / 1024 with two decimals, a
/// point whatever the locale, no grouping, then " KB". Empty when the size
/// is not a number (NaN).
QString sizeText(double size);
