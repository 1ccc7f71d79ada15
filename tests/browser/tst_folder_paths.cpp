/*
 * Checks how FolderPaths steps up one folder, once for path strings and once for URLs. Each _data
 * slot fills a table of inputs and expected parents, and Qt Test runs the slot it is named after
 * once for each row. The rows share no state and set up no folders on the disk, so drive and share
 * paths sit next to POSIX ones.
 */
#include "folder_paths.h"

#include <QtTest>

// The drawn folder chooser's "up": the folder above, and no way up from a
// root, for the paths of every system the program runs on.
class TestFolderPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parentOf_data();
    void parentOf();
    void parentFolder_data();
    void parentFolder();
};

void TestFolderPaths::parentOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent"); // empty: no way up
    QTest::addRow("POSIX root") << u"/"_qs << QString();
    QTest::addRow("POSIX folder under the root") << u"/a"_qs << u"/"_qs;
    QTest::addRow("POSIX folder") << u"/a/b"_qs << u"/a"_qs;
    QTest::addRow("POSIX trailing separator") << u"/a/b/"_qs << u"/a"_qs;
    // After a leading slash only "/" separates, so a\b is one name right under the root.
    QTest::addRow("POSIX backslash is part of a name") << u"/a\\b"_qs << u"/"_qs;
    QTest::addRow("drive root") << u"C:/"_qs << QString();
    QTest::addRow("drive without its separator") << u"C:"_qs << QString();
    // The drive keeps its slash when it is the parent: "C:/", not "C:".
    QTest::addRow("folder on a drive") << u"C:/a"_qs << u"C:/"_qs;
    QTest::addRow("lower-case drive") << u"d:/Belgeler/2024"_qs << u"d:/Belgeler"_qs;
    // With a drive letter in front backslashes do separate, and the result comes back with forward
    // slashes.
    QTest::addRow("drive with backslashes") << u"C:\\a\\b"_qs << u"C:/a"_qs;
    QTest::addRow("drive root with a backslash") << u"C:\\"_qs << QString();
    // Server and share together form the root, so x is the first level that has a parent.
    QTest::addRow("folder in a share") << u"//server/share/x"_qs << u"//server/share"_qs;
    QTest::addRow("deeper in a share") << u"//server/share/x/y"_qs << u"//server/share/x"_qs;
    QTest::addRow("share root") << u"//server/share"_qs << QString();
    QTest::addRow("share root with a separator") << u"//server/share/"_qs << QString();
    QTest::addRow("server alone") << u"//server"_qs << QString();
    QTest::addRow("share with backslashes") << u"\\\\server\\share\\x"_qs << u"//server/share"_qs;
    QTest::addRow("relative") << u"a/b"_qs << QString();
    QTest::addRow("empty") << QString() << QString();
}

// QCOMPARE treats a null and an empty QString as equal, so either counts as no way up.
void TestFolderPaths::parentOf()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QCOMPARE(FolderPaths::parentOf(path), parent);
}

void TestFolderPaths::parentFolder_data()
{
    QTest::addColumn<QUrl>("folder");
    QTest::addColumn<QUrl>("parent"); // empty: no way up
    QTest::addRow("POSIX root") << QUrl(u"file:///"_qs) << QUrl();
    QTest::addRow("POSIX folder under the root") << QUrl(u"file:///home"_qs) << QUrl(u"file:///"_qs);
    QTest::addRow("Turkish names") << QUrl::fromLocalFile(u"/home/ayşe/İndirilenler"_qs)
                                   << QUrl::fromLocalFile(u"/home/ayşe"_qs);
    QTest::addRow("drive root") << QUrl(u"file:///C:/"_qs) << QUrl();
    QTest::addRow("folder on a drive") << QUrl(u"file:///C:/Users"_qs) << QUrl(u"file:///C:/"_qs);
    // In the URL form the server is the host, not part of the path.
    QTest::addRow("share") << QUrl(u"file://server/share/x"_qs) << QUrl(u"file://server/share"_qs);
    QTest::addRow("share root") << QUrl(u"file://server/share"_qs) << QUrl();
    QTest::addRow("not a local folder") << QUrl(u"https://example.org/a/b"_qs) << QUrl();
}

void TestFolderPaths::parentFolder()
{
    QFETCH(QUrl, folder);
    QFETCH(QUrl, parent);
    QCOMPARE(FolderPaths::parentFolder(folder), parent);
}

QTEST_MAIN(TestFolderPaths)
#include "tst_folder_paths.moc"
