#include "entry_list_model.h"

#include "visible_name.h"

#include <cmath>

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
    endResetModel();
}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_folders.size() + m_files.size());
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const bool isFolder = index.row() < m_folders.size();
    const ListingRows &rows = isFolder ? m_folders : m_files;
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
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryListModel::roleNames() const
{
    return {{NameRole, "name"}, {PathRole, "path"}, {IsFolderRole, "isFolder"}, {SizeTextRole, "sizeText"},
        {ShownNameRole, "shownName"}};
}
