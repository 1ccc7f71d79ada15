/*
 * Finds rows by scanning the model's names in order. startingWith compares folded names and wraps
 * round the end; folderNamed and named share firstNamed, which compares names exactly, case
 * included.
 */
#include "row_search.h"

#include "entry_list_model.h"

QString RowSearch::folded(const QString &text)
{
    QString out = text;
    // Before folding: the toolkit's default casing would turn İ into "i̇" (two
    // code points) and leave ı alone.
    out.replace(QChar(0x0130), QLatin1Char('i'));
    out.replace(QChar(0x0131), QLatin1Char('i'));
    return out.toCaseFolded();
}

int RowSearch::startingWith(const EntryListModel *rows, const QString &prefix, int from)
{
    if (!rows || prefix.isEmpty())
        return -1;
    const int count = rows->rowCount();
    // Also keeps the modulo below from dividing by zero.
    if (count == 0)
        return -1;
    const QString wanted = folded(prefix);
    // A start past the end wraps: with 5 rows, 5 becomes 0, so a caller may pass the current row
    // plus one.
    from = from < 0 ? 0 : from % count;
    // With 5 rows and a start of 3 the order is 3, 4, 0, 1, 2.
    for (int step = 0; step < count; ++step) {
        const int row = (from + step) % count;
        const QString name = rows->data(rows->index(row), EntryListModel::NameRole).toString();
        if (folded(name).startsWith(wanted))
            return row;
    }
    return -1;
}

namespace {
int firstNamed(const EntryListModel *rows, const QString &name, bool foldersOnly)
{
    if (!rows || name.isEmpty())
        return -1;
    const int count = rows->rowCount();
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = rows->index(row);
        if ((!foldersOnly || rows->data(index, EntryListModel::IsFolderRole).toBool())
            && rows->data(index, EntryListModel::NameRole).toString() == name)
            return row;
    }
    return -1;
}
} // namespace

int RowSearch::folderNamed(const EntryListModel *rows, const QString &name)
{
    return firstNamed(rows, name, true);
}

int RowSearch::named(const EntryListModel *rows, const QString &name)
{
    return firstNamed(rows, name, false);
}
