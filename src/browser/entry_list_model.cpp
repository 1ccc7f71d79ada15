/*
 * Presents two row lists as one flat Qt list, folders first: a row below the folder count reads
 * m_folders, a later one reads m_files after subtracting that count. Beside the rows lie one
 * selection flag a row and running totals that must agree with the flags. mark() changes a flag
 * and the totals together, while the whole-list operations fill the flags and set the totals
 * themselves. Neither way emits anything, so the selection operations end in one notifySelection()
 * call, and setRows() relies on the model reset instead.
 */
#include "entry_list_model.h"

#include "transfer_texts.h"
#include "visible_name.h"

#include <algorithm>
#include <cmath>

// For example, 1536 gives "1.50 KB"; the unit stays KB however large the file, so 5 MB reads
// "5120.00 KB".
QString sizeText(double size)
{
    if (std::isnan(size))
        return {};
    // QString::number never groups digits and always writes a point.
    return QString::number(size / 1024.0, 'f', 2) + QStringLiteral(" KB");
}

void EntryListModel::setRows(ListingRows folders, ListingRows files)
{
    beginResetModel();
    m_folders = std::move(folders);
    m_files = std::move(files);
    // Read before resetSelection() zeroes the count, or the signal below would never fire.
    const bool hadSelection = m_selectedCount > 0;
    m_selected.assign(size_t(m_folders.size() + m_files.size()), 0);
    resetSelection();
    endResetModel();
    if (hadSelection)
        Q_EMIT selectionChanged();
}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_folders.size() + m_files.size());
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows out of range and indexes of another model, so the row arithmetic below needs no
    // checks of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const bool isFolder = index.row() < m_folders.size();
    const ListingRows &rows = isFolder ? m_folders : m_files;
    // With 3 folders, model row 5 is file 2.
    const qsizetype row = isFolder ? index.row() : index.row() - m_folders.size();
    switch (role) {
    case NameRole:
        return rows.name(row);
    case ShownNameRole:
    case Qt::DisplayRole:
        return visibleName(rows.name(row));
    case PathRole:
        return rows.path(row);
    case IsFolderRole:
        return isFolder;
    case SizeTextRole:
        return isFolder ? QString() : sizeText(rows.fileSize(row));
    case SelectedRole:
        return isSelected(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryListModel::roleNames() const
{
    return {{NameRole, "name"}, {PathRole, "path"}, {IsFolderRole, "isFolder"}, {SizeTextRole, "sizeText"},
        {ShownNameRole, "shownName"}, {SelectedRole, "selected"}};
}

qint64 EntryListModel::rowBytes(qsizetype row) const
{
    // Whatever a listing says: a negative or absurd size must not wrap the sum.
    return isFolderRow(row) ? 0 : wholeBytes(m_files.fileSize(row - m_folders.size()));
}

// Emits nothing and does not check `row`: callers pass a row within the list and notify once after
// their last mark.
bool EntryListModel::mark(qsizetype row, bool on)
{
    quint8 &flag = m_selected[size_t(row)];
    // An unchanged flag must leave the totals alone, or a row marked twice would be counted twice.
    if (bool(flag) == on)
        return false;
    flag = on;
    const qsizetype step = on ? 1 : -1;
    m_selectedCount += step;
    if (!isFolderRow(row)) {
        m_selectedFiles += step;
        on ? m_selectedBytes.add(rowBytes(row)) : m_selectedBytes.remove(rowBytes(row));
    }
    return true;
}

void EntryListModel::resetSelection()
{
    m_selectedCount = 0;
    m_selectedFiles = 0;
    m_selectedBytes = {};
}

void EntryListModel::notifySelection(int first, int last)
{
    // One signal for the whole span: the view updates only the rows it has built.
    Q_EMIT dataChanged(index(first), index(last), {SelectedRole});
    Q_EMIT selectionChanged();
}

qint64 EntryListModel::selectedBytes() const
{
    return m_selectedBytes.saturated();
}

QString EntryListModel::selectionText() const
{
    QString text = QString::number(m_selectedCount) + QStringLiteral(" öğe seçili");
    if (m_selectedFiles > 0)
        text += QStringLiteral(" · ") + TransferTexts::bytes(selectedBytes());
    return text;
}

void EntryListModel::toggle(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    mark(row, !m_selected[size_t(row)]);
    notifySelection(row, row);
}

void EntryListModel::selectRange(int anchor, int row, bool extend)
{
    const int count = rowCount();
    if (count == 0 || row < 0 || row >= count)
        return;
    // An anchor outside the list is pulled to its nearest end, whereas a bad `row` is refused
    // above: anchor -1 with row 4 selects rows 0 to 4.
    anchor = std::clamp(anchor, 0, count - 1);
    const int first = std::min(anchor, row);
    const int last = std::max(anchor, row);
    int changedFirst = first;
    int changedLast = last;
    // With rows 1 and 8 of 10 selected, a new range 3 to 5 unmarks both and reports rows 1 to 8.
    // Each scan stops early once no mark is left.
    if (!extend && m_selectedCount > 0) {
        // Only rows outside the range can lose their mark: those and the
        // range are what changes.
        for (int r = 0; r < first && m_selectedCount > 0; ++r) {
            if (mark(r, false))
                changedFirst = std::min(changedFirst, r);
        }
        for (int r = count - 1; r > last && m_selectedCount > 0; --r) {
            if (mark(r, false))
                changedLast = std::max(changedLast, r);
        }
    }
    for (int r = first; r <= last; ++r)
        mark(r, true);
    notifySelection(changedFirst, changedLast);
}

void EntryListModel::selectAll()
{
    const int count = rowCount();
    if (count == 0 || m_selectedCount == count)
        return;
    std::fill(m_selected.begin(), m_selected.end(), quint8(1));
    // The totals restart from zero because the loop below adds every file, including those
    // selected before.
    resetSelection();
    m_selectedCount = count;
    m_selectedFiles = m_files.size();
    for (qsizetype r = m_folders.size(); r < count; ++r)
        m_selectedBytes.add(rowBytes(r));
    notifySelection(0, count - 1);
}

void EntryListModel::clearSelection()
{
    if (m_selectedCount == 0)
        return;
    std::fill(m_selected.begin(), m_selected.end(), quint8(0));
    resetSelection();
    notifySelection(0, rowCount() - 1);
}

// `row` must be a valid row; it is not checked here.
StoreEntry EntryListModel::entry(int row) const
{
    const bool isFolder = isFolderRow(row);
    const ListingRows &rows = isFolder ? m_folders : m_files;
    const qsizetype at = isFolder ? row : row - m_folders.size();
    return StoreEntry{rows.path(at), rows.name(at), isFolder, rowBytes(row)};
}

QList<StoreEntry> EntryListModel::selectedEntries() const
{
    QList<StoreEntry> entries;
    entries.reserve(m_selectedCount);
    // Stops at the last selected row instead of scanning the rest of the list.
    for (size_t r = 0; r < m_selected.size() && entries.size() < m_selectedCount; ++r) {
        if (m_selected[r])
            entries.append(entry(int(r)));
    }
    return entries;
}
