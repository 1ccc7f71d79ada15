/*
 * Drives the list model's selection without a window and compares the selected rows, their count,
 * their bytes and the summary text. Rows come from a JSON answer that fill() decodes and hands to
 * the model. Most cases are short text commands in a data table, which steps() carries out one
 * after the other on a new model. Sums beyond 64 bits, the order of the selected entries and the
 * number of signals have tests of their own.
 */
#include "entry_list_model.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

/// The rows' selection: which rows, how many, the files' bytes, and the
/// selection gone with new rows.
class TestEntrySelection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void steps_data();
    void steps();
    void sizesPastSixtyFourBits();
    void selectedEntriesInOrder();
    void selectAllIsOneChange();
};

namespace {

// Rows 0-1 folders F0, F1; 2-5 files a (1000 bytes), b (a size that is not
// a number), c (a negative size), d (3000 bytes).
const QByteArray answer = R"({"status":"success","data":{
    "folders":[{"name":"F0","path":"F0"},{"name":"F1","path":"F1"}],
    "files":[{"name":"a","path":"a","size":1000},{"name":"b","path":"b","size":"12"},
             {"name":"c","path":"c","size":-5},{"name":"d","path":"d","size":3000}]}})";

// Going through the decoder gives unusable sizes the treatment they get in a store's answer.
// Calling this again on the same model replaces its rows, which is what the "new rows" step relies
// on.
void fill(EntryListModel &model, const QByteArray &body)
{
    const Listing listing = decodeListingAnswer("application/json", body).listing;
    model.setRows(listing.folders, listing.files);
}

// Reads the selection through the role a view would use, so it is checked independently of the
// model's own count.
QList<int> selectedRows(const EntryListModel &model)
{
    QList<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row), EntryListModel::SelectedRole).toBool())
            rows << row;
    }
    return rows;
}

} // namespace

void TestEntrySelection::steps_data()
{
    // A is the anchor where a range starts and R the row where it ends; R may lie above A.
    QTest::addColumn<QStringList>("steps"); // "toggle R", "range A R", "extend A R", "all", "clear", "new rows"
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("a file") << QStringList{u"toggle 2"_qs} << QList<int>{2} << qint64(1000)
                            << u"1 öğe seçili · 1000 B"_qs;
    QTest::addRow("a file twice") << QStringList{u"toggle 2"_qs, u"toggle 2"_qs} << QList<int>{} << qint64(0)
                                  << u"0 öğe seçili"_qs;
    // Without a file in the selection the text leaves out the size, while the next case has files
    // and therefore shows "0 B".
    QTest::addRow("a folder: no size") << QStringList{u"toggle 0"_qs} << QList<int>{0} << qint64(0)
                                       << u"1 öğe seçili"_qs;
    // Row 3 has its size as the string "12" and row 4 has -5. Both still count as selected, but
    // add no bytes.
    QTest::addRow("sizes that are not sizes count nothing")
        << QStringList{u"toggle 3"_qs, u"toggle 4"_qs} << QList<int>{3, 4} << qint64(0) << u"2 öğe seçili · 0 B"_qs;
    QTest::addRow("a range") << QStringList{u"range 1 3"_qs} << QList<int>{1, 2, 3} << qint64(1000)
                             << u"3 öğe seçili · 1000 B"_qs;
    // Rows 3 to 5 add 0 + 0 + 3000 bytes, and 3000 / 1024 is 2.93 KB. The 1000 bytes of the other
    // cases stay below 1024 and are shown in B.
    QTest::addRow("a range upwards") << QStringList{u"range 5 3"_qs} << QList<int>{3, 4, 5} << qint64(3000)
                                     << u"3 öğe seçili · 2.93 KB"_qs;
    QTest::addRow("a range shrinks") << QStringList{u"range 1 5"_qs, u"range 1 2"_qs} << QList<int>{1, 2}
                                     << qint64(1000) << u"2 öğe seçili · 1000 B"_qs;
    // Row 3 is the anchor both times: the first range covers 3 to 5, the second 1 to 3, and rows 4
    // and 5 are let go.
    QTest::addRow("a range turns round its anchor") << QStringList{u"range 3 5"_qs, u"range 3 1"_qs}
                                                    << QList<int>{1, 2, 3} << qint64(1000) << u"3 öğe seçili · 1000 B"_qs;
    QTest::addRow("a range replaces") << QStringList{u"toggle 5"_qs, u"toggle 0"_qs, u"range 2 3"_qs}
                                      << QList<int>{2, 3} << qint64(1000) << u"2 öğe seçili · 1000 B"_qs;
    // Extending keeps what was selected before: 1000 bytes from row 2 join the 3000 of row 5.
    QTest::addRow("a range extends") << QStringList{u"toggle 5"_qs, u"extend 0 2"_qs} << QList<int>{0, 1, 2, 5}
                                     << qint64(4000) << u"4 öğe seçili · 3.91 KB"_qs;
    // Rows 2 to 4 are covered twice but may be counted only once; only row 1, a folder, is new, so
    // the bytes stay at 4000.
    QTest::addRow("extending over selected rows") << QStringList{u"range 2 5"_qs, u"extend 4 1"_qs}
                                                  << QList<int>{1, 2, 3, 4, 5} << qint64(4000)
                                                  << u"5 öğe seçili · 3.91 KB"_qs;
    QTest::addRow("all") << QStringList{u"all"_qs} << QList<int>{0, 1, 2, 3, 4, 5} << qint64(4000)
                         << u"6 öğe seçili · 3.91 KB"_qs;
    QTest::addRow("all after some") << QStringList{u"toggle 2"_qs, u"toggle 5"_qs, u"all"_qs}
                                    << QList<int>{0, 1, 2, 3, 4, 5} << qint64(4000) << u"6 öğe seçili · 3.91 KB"_qs;
    QTest::addRow("all, one off") << QStringList{u"all"_qs, u"toggle 5"_qs} << QList<int>{0, 1, 2, 3, 4}
                                  << qint64(1000) << u"5 öğe seçili · 1000 B"_qs;
    QTest::addRow("clear") << QStringList{u"range 0 4"_qs, u"clear"_qs} << QList<int>{} << qint64(0)
                           << u"0 öğe seçili"_qs;
    // The new rows are identical to the old ones, and the selection is dropped all the same.
    QTest::addRow("new rows") << QStringList{u"all"_qs, u"new rows"_qs} << QList<int>{} << qint64(0)
                              << u"0 öğe seçili"_qs;
    // Valid rows are 0 to 5. A range that reaches row 6 selects nothing at all; it is not
    // shortened to end at 5.
    QTest::addRow("rows that are not there") << QStringList{u"toggle 6"_qs, u"toggle -1"_qs, u"range 0 6"_qs}
                                             << QList<int>{} << qint64(0) << u"0 öğe seçili"_qs;
}

void TestEntrySelection::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, rows);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    EntryListModel model;
    fill(model, answer);
    for (const QString &step : steps) {
        // Steps with row numbers are recognised by their first word, the others by their whole
        // text. Whatever matches no branch is run as "new rows", so a new command needs a branch
        // of its own above the last one.
        const QStringList words = step.split(u' ');
        if (words.first() == u"toggle")
            model.toggle(words.at(1).toInt());
        else if (words.first() == u"range" || words.first() == u"extend")
            model.selectRange(words.at(1).toInt(), words.at(2).toInt(), words.first() == u"extend");
        else if (step == u"all")
            model.selectAll();
        else if (step == u"clear")
            model.clearSelection();
        else
            fill(model, answer);
    }
    // The rows come from the role and the three values below from the model's own totals, so the
    // two must agree.
    QCOMPARE(selectedRows(model), rows);
    QCOMPARE(model.selectedCount(), rows.size());
    QCOMPARE(model.selectedBytes(), bytes);
    QCOMPARE(model.selectionText(), text);
}

// Sizes a listing may claim add up past 64 bits: the sum stays exact as
// rows go, and shows as the largest size while it is too big.
void TestEntrySelection::sizesPastSixtyFourBits()
{
    EntryListModel model;
    // 2^62 five times, 7, and 1e300 (counted as 2^63).
    fill(model, R"({"status":"success","data":{"folders":[],"files":[
        {"name":"0","path":"0","size":4611686018427387904},{"name":"1","path":"1","size":4611686018427387904},
        {"name":"2","path":"2","size":4611686018427387904},{"name":"3","path":"3","size":4611686018427387904},
        {"name":"4","path":"4","size":4611686018427387904},{"name":"5","path":"5","size":7},
        {"name":"6","path":"6","size":1e300}]}})");
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 quarter = qint64(1) << 62; // a quarter of 2^64
    model.selectAll(); // 2^64 + 2^63 + 2^62 + 7
    QCOMPARE(model.selectedBytes(), most);
    // Each pass takes off 2^62. After the third, 2^64 + 7 is left, which would wrap to 7 in a
    // 64-bit sum; the test still expects the largest size.
    for (int row = 0; row < 3; ++row) { // down to 2^64 + 7
        model.toggle(row);
        QCOMPARE(model.selectedBytes(), most);
    }
    // 2^63 + 7 is only 8 above the largest qint64, so the sum still shows as that.
    model.toggle(6); // 2^63 + 7
    QCOMPARE(model.selectedBytes(), most);
    // Rows 4 and 5 remain, 2^62 + 7, the first sum that fits again. The 7 survives only if the
    // exact total was kept while the capped one was shown.
    model.toggle(3);
    QCOMPARE(model.selectedBytes(), quarter + 7);
    model.toggle(6);
    QCOMPARE(model.selectedBytes(), most);
    model.toggle(6);
    // Only row 5 is left, so the sum must be exactly its 7 bytes after all the coming and going.
    model.toggle(4);
    QCOMPARE(model.selectedBytes(), qint64(7));
    model.toggle(6);
    // Row 6 is the last selected row, and its own size of 1e300 is held at the largest qint64.
    QCOMPARE(model.selectedEntries().constLast().size, most);
}

void TestEntrySelection::selectedEntriesInOrder()
{
    EntryListModel model;
    fill(model, answer);
    // The rows are toggled as 5, 0, 2, 3 but must come back in list order: 0, 2, 3, 5.
    model.toggle(5);
    model.toggle(0);
    model.toggle(2);
    model.toggle(3);
    const QList<StoreEntry> entries = model.selectedEntries();
    QStringList shown;
    for (const StoreEntry &entry : entries)
        shown << QStringLiteral("%1 %2 %3 %4").arg(entry.path, entry.name).arg(entry.isFolder).arg(entry.size);
    // The third value is 1 for a folder and 0 for a file. File b comes out with size 0, because
    // its size was a string in the answer.
    QCOMPARE(shown, (QStringList{u"F0 F0 1 0"_qs, u"a a 0 1000"_qs, u"b b 0 0"_qs, u"d d 0 3000"_qs}));
}

// Selecting all is one change of the whole span, whatever the rows.
void TestEntrySelection::selectAllIsOneChange()
{
    EntryListModel model;
    fill(model, answer);
    // The spies are created after the rows are filled in, so only signals from the selection are
    // counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counted(&model, &EntryListModel::selectionChanged);
    model.selectAll();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 5);
    // Naming only the selected role tells views that names and sizes did not change.
    QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{EntryListModel::SelectedRole});
    QCOMPARE(counted.size(), 1);
    model.clearSelection();
    // Clearing is a single change too, which makes two in all; the second clear must add none to
    // either spy.
    QCOMPARE(changed.size(), 2);
    model.clearSelection(); // nothing to clear: no signal
    QCOMPARE(changed.size(), 2);
    QCOMPARE(counted.size(), 2);
}

QTEST_MAIN(TestEntrySelection)
#include "tst_entry_selection.moc"
