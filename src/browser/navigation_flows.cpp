// The screen's ways around besides entering and going back: the title's
// folder names, the current row's path and its properties.
#include "file_manager_screen_state.h"

#include "visible_name.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QVariantMap>

#include <cmath>

// Splits the current path at its slashes for display and turns a chosen piece's index back into a
// path to load. Both directions split the same way, so an index into the shown names fits the real
// ones. The current row's data is gathered into one map, which the copy action takes its path
// from.
QStringList FileManagerScreenState::crumbs() const
{
    if (_currentPath.isEmpty())
        return {};
    QStringList shown = _currentPath.split(QLatin1Char('/'));
    for (QString &name : shown)
        name = visibleName(name);
    return shown;
}

void FileManagerScreenState::_openAncestor(int depth)
{
    // Splitting an empty string gives one empty piece, so depth 0 would pass the range check
    // below.
    if (_currentPath.isEmpty())
        return;
    QStringList pieces = _currentPath.split(QLatin1Char('/'));
    if (depth < 0 || depth >= pieces.size())
        return;
    // Opens the folder that holds the chosen piece: "a/b/c" with depth 1 loads "a" and remembers
    // "b".
    _cameFrom = pieces.at(depth);
    pieces.resize(depth);
    _setCurrentPath(pieces.join(QLatin1Char('/')));
    _loadFiles();
}

void FileManagerScreenState::copyCurrentPath()
{
    const QVariantMap row = currentRowDetails();
    if (row.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(row.value(QStringLiteral("path")).toString());
    _showSnackBar(QStringLiteral("Yol kopyalandı."));
}

QVariantMap FileManagerScreenState::currentRowDetails() const
{
    // An empty map stands for no row, and callers test for that.
    if (_isLoading || _currentRow < 0 || _currentRow >= _entries.rowCount())
        return {};
    const QModelIndex row = _entries.index(_currentRow);
    const bool isFolder = row.data(EntryListModel::IsFolderRole).toBool();
    QString bytes;
    if (!isFolder) {
        // File rows follow the folder rows: with 3 folders, row 5 is file 2. Whole sizes below
        // 9e15 are exact in a double and fit qint64.
        const double size = _files.fileSize(_currentRow - _folders.size());
        // The store's number as it came, grouped the Turkish way.
        bytes = std::isnan(size) ? QStringLiteral("Bilinmiyor")
            : std::abs(size) < 9e15 && size == std::floor(size)
            ? QLocale(QLocale::Turkish).toString(qint64(size)) + QStringLiteral(" bayt")
            : QString::number(size, 'g', 17) + QStringLiteral(" bayt");
    }
    return {
        {QStringLiteral("name"), row.data(EntryListModel::NameRole)},
        {QStringLiteral("shownName"), row.data(EntryListModel::ShownNameRole)},
        {QStringLiteral("path"), row.data(EntryListModel::PathRole)},
        {QStringLiteral("shownPath"), visibleName(row.data(EntryListModel::PathRole).toString())},
        {QStringLiteral("isFolder"), isFolder},
        {QStringLiteral("sizeText"), row.data(EntryListModel::SizeTextRole)},
        {QStringLiteral("sizeBytes"), bytes},
    };
}
