#pragma once

#include "byte_sum.h"
#include "listing_answer.h"
#include "store_entry.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

/// The rows of the folder on show: one per valid folder entry, in the
/// server's order, then one per valid file entry. A model rather than a
/// QVariantList so a folder of 100,000 entries is handed to the view once and
/// only the visible rows are ever built; it presents the listing's own rows
/// (shared with the screen's state), never a copy of them.
///
/// It also holds which rows are selected: a flag a row, with the count and
/// the files' bytes kept as they change, so selecting all of 100,000 rows
/// costs one pass and one change signal. New rows start with none selected.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen's state owns its rows")
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    /// The selected files' sizes added up (folders add nothing).
    Q_PROPERTY(qint64 selectedBytes READ selectedBytes NOTIFY selectionChanged)
    /// "3 öğe seçili · 12.4 MB"; without the size when no file is selected.
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY selectionChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1, ///< the entry's "name"
        PathRole, ///< the entry's "path", sent back unchanged
        IsFolderRole, ///< true for rows made from the "folders" array
        SizeTextRole, ///< "12.34 KB" for files with a numeric size, else empty
        ShownNameRole, ///< the name as shown: hidden characters written out (see visibleName)
        SelectedRole, ///< true for a selected row
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    /// Replaces every row; none is selected.
    void setRows(ListingRows folders, ListingRows files);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int selectedCount() const { return int(m_selectedCount); }
    qint64 selectedBytes() const;
    QString selectionText() const;
    bool isSelected(int row) const { return row >= 0 && size_t(row) < m_selected.size() && m_selected[size_t(row)]; }

    /// Selects an unselected row, unselects a selected one.
    Q_INVOKABLE void toggle(int row);
    /// Selects the rows from `anchor` to `row`, either way round: in place of
    /// the selection, or added to it when `extend` is set.
    Q_INVOKABLE void selectRange(int anchor, int row, bool extend = false);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();

    /// The selected entries, in the rows' (the server's) order.
    QList<StoreEntry> selectedEntries() const;
    /// The entry of one row.
    StoreEntry entry(int row) const;

Q_SIGNALS:
    void selectionChanged();

private:
    bool isFolderRow(qsizetype row) const { return row < m_folders.size(); }
    /// What a row adds to the selected bytes: a file's size as a whole
    /// number of bytes, nothing for a folder or a size that is not a number.
    qint64 rowBytes(qsizetype row) const;
    /// Marks `row` selected or not and keeps the sums; false when it already was.
    bool mark(qsizetype row, bool on);
    void resetSelection();
    void notifySelection(int first, int last);

    ListingRows m_folders;
    ListingRows m_files;
    std::vector<quint8> m_selected; // a byte a row: cleared and filled with one memset
    qsizetype m_selectedCount = 0;
    qsizetype m_selectedFiles = 0;
    ByteSum m_selectedBytes;
};

/// A file's size as the list shows it: bytes / 1024 with two decimals, a
/// point whatever the locale, no grouping, then " KB". Empty when the size
/// is not a number (NaN).
QString sizeText(double size);
