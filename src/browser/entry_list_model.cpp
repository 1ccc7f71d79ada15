#include "entry_list_model.h"

#include "visible_name.h"

QString sizeText(const QJsonValue &size)
{
    if (!size.isDouble())
        return {};
    // QString::number never groups digits and always writes a point.
    return QString::number(size.toDouble() / 1024.0, 'f', 2) + QStringLiteral(" KB");
}

QList<EntryListModel::Row> EntryListModel::rowsFor(const QJsonArray &folders, const QJsonArray &files)
{
    QList<Row> rows;
    rows.reserve(folders.size() + files.size());
    auto add = [&rows](const QJsonArray &entries, bool isFolder) {
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const QJsonValue name = entry.value(QLatin1String("name"));
            const QJsonValue path = entry.value(QLatin1String("path"));
            if (!name.isString() || !path.isString() || name.toString().isEmpty())
                continue;
            rows.append(Row{entry, name.toString(), visibleName(name.toString()), path.toString(),
                isFolder ? QString() : sizeText(entry.value(QLatin1String("size"))), isFolder});
        }
    };
    add(folders, true);
    add(files, false);
    return rows;
}

void EntryListModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case ShownNameRole:
    case Qt::DisplayRole:
        return row.shownName;
    case PathRole:
        return row.path;
    case IsFolderRole:
        return row.isFolder;
    case SizeTextRole:
        return row.sizeText;
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryListModel::roleNames() const
{
    return {{NameRole, "name"}, {PathRole, "path"}, {IsFolderRole, "isFolder"}, {SizeTextRole, "sizeText"},
        {ShownNameRole, "shownName"}};
}

QJsonObject EntryListModel::entry(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).entry : QJsonObject();
}
