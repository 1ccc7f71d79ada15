/*
 * Checks row lookup by name against one small model of six rows, with folders at 0 to 3 and files
 * at 4 and 5. The rows start as a JSON answer that passes through the listing decoder into the
 * model, so the lookups run on decoded data. Each data function feeds the test of the same stem,
 * and the numbers in its rows are positions in that shared model, with -1 for no match.
 */
#include "entry_list_model.h"
#include "row_search.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

/// Finding rows by name: type-ahead (Turkish casing) and the folder a "back" left.
class TestRowSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startingWith_data();
    void startingWith();
    void folderNamed_data();
    void folderNamed();
};

namespace {

// Row order is Belgeler, İzmir, ılık, Images, then the files Belgeler and şarkı.mp3. Adding or
// moving an entry shifts the positions expected by both data functions.
EntryListModel *rows()
{
    static EntryListModel model;
    // A static initialiser runs the lambda on the first call only, so later calls return the same
    // filled model.
    static const bool filled = [] {
        auto entry = [](const QString &name) { return QJsonObject{{u"name"_qs, name}, {u"path"_qs, name}}; };
        QJsonObject file = entry(u"Belgeler"_qs); // a file named like a folder
        file.insert(u"size"_qs, 1);
        const QJsonObject data{
            {u"folders"_qs,
                QJsonArray{entry(u"Belgeler"_qs), entry(u"İzmir"_qs), entry(u"ılık"_qs), entry(u"Images"_qs)}},
            {u"files"_qs,
                QJsonArray{file, QJsonObject{{u"name"_qs, u"şarkı.mp3"_qs}, {u"path"_qs, u"s"_qs}, {u"size"_qs, 2}}}}};
        const QByteArray answer
            = QJsonDocument(QJsonObject{{u"status"_qs, u"success"_qs}, {u"data"_qs, data}}).toJson();
        const Listing listing = decodeListingAnswer("application/json", answer).listing;
        model.setRows(listing.folders, listing.files);
        return true;
    }();
    Q_UNUSED(filled);
    return &model;
}

} // namespace

void TestRowSearch::startingWith_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("found");
    QTest::addRow("first match from the top") << u"b"_qs << 0 << 0;
    QTest::addRow("from a later row") << u"b"_qs << 1 << 4;
    // Row 5 does not start with b, so the search goes on from row 0 and finds the folder there.
    QTest::addRow("wraps round") << u"b"_qs << 5 << 0;
    QTest::addRow("i finds İ") << u"i"_qs << 0 << 1;
    // The start row itself is a candidate: from 2 the answer is row 2, although İzmir at row 1
    // also matches.
    QTest::addRow("i finds ı next") << u"i"_qs << 2 << 2;
    QTest::addRow("I finds Images") << u"IM"_qs << 0 << 3;
    QTest::addRow("İ finds İzmir") << u"İZ"_qs << 0 << 1;
    QTest::addRow("ı finds ılık") << u"ıl"_qs << 0 << 2;
    QTest::addRow("capital Ş") << u"ŞAR"_qs << 0 << 5;
    QTest::addRow("no match") << u"x"_qs << 0 << -1;
    QTest::addRow("longer than every name") << u"belgelerx"_qs << 0 << -1;
    QTest::addRow("empty prefix") << QString() << 0 << -1;
    QTest::addRow("negative start") << u"b"_qs << -5 << 0;
}

void TestRowSearch::startingWith()
{
    QFETCH(QString, prefix);
    QFETCH(int, from);
    QFETCH(int, found);
    QCOMPARE(RowSearch::startingWith(rows(), prefix, from), found);
}

void TestRowSearch::folderNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("folder");
    QTest::addColumn<int>("anyRow");
    QTest::addRow("a folder") << u"İzmir"_qs << 1 << 1;
    QTest::addRow("the folder, not the file of that name") << u"Belgeler"_qs << 0 << 0;
    QTest::addRow("exact case only") << u"izmir"_qs << -1 << -1;
    // This file's path is "s", so finding row 5 shows that the lookup compares names, not paths.
    QTest::addRow("a file is not a folder") << u"şarkı.mp3"_qs << -1 << 5;
    QTest::addRow("empty") << QString() << -1 << -1;
}

void TestRowSearch::folderNamed()
{
    QFETCH(QString, name);
    QFETCH(int, folder);
    QFETCH(int, anyRow);
    QCOMPARE(RowSearch::folderNamed(rows(), name), folder);
    QCOMPARE(RowSearch::named(rows(), name), anyRow);
    // Both lookups must accept a null model and report no row.
    QCOMPARE(RowSearch::folderNamed(nullptr, name), -1);
    QCOMPARE(RowSearch::named(nullptr, name), -1);
}

QTEST_GUILESS_MAIN(TestRowSearch)
#include "tst_row_search.moc"
