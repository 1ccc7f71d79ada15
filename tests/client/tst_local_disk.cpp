// The local-disk layer on this system's own file system: a planned file is
// read only while it is that file, folders are reached once and checked
// again when they were closed meanwhile, and a download's temporary file
// takes nothing but its own place.

#include "held_folders.h"
#include "local_files.h"
#include "read_file.h"
#include "save_target.h"

#include <QDir>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestLocalDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void readsOnlyThePlannedRegularFile_data();
    void readsOnlyThePlannedRegularFile();
    void foldersClosedMeanwhileMustBeTheSame_data();
    void foldersClosedMeanwhileMustBeTheSame();
    void aBigTreeHoldsFewDescriptors();
    void unknownEntryIsNeverReplaced();
    void discardLeavesAnotherFileAtItsName();

private:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    std::unique_ptr<QTemporaryDir> m_dirOwner;
    QDir m_dir;
};

void TestLocalDisk::init()
{
    m_dirOwner = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dirOwner->isValid());
    m_dir = QDir(m_dirOwner->path());
}

void TestLocalDisk::readsOnlyThePlannedRegularFile_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<bool>("expectTheOld"); // the id seen before `make` ran is expected
    QTest::addColumn<int>("failure");
    QTest::newRow("the planned file") << u""_qs << true << int(ReadFailure::None);
    QTest::newRow("gone") << u"remove"_qs << true << int(ReadFailure::Gone);
    QTest::newRow("another file at its name") << u"other"_qs << true << int(ReadFailure::Changed);
    QTest::newRow("a folder at its name") << u"folder"_qs << false << int(ReadFailure::Changed);
#ifdef Q_OS_UNIX
    QTest::newRow("a link to a file") << u"link"_qs << false << int(ReadFailure::Changed);
    QTest::newRow("a FIFO") << u"fifo"_qs << false << int(ReadFailure::Changed);
    QTest::newRow("a socket") << u"socket"_qs << false << int(ReadFailure::Changed);
#endif
}

void TestLocalDisk::readsOnlyThePlannedRegularFile()
{
    QFETCH(QString, make);
    QFETCH(bool, expectTheOld);
    QFETCH(int, failure);
    writeFile(path(u"private.key"_qs), "secret");
    writeFile(path(u"planned.txt"_qs), "planned");
    const LocalFolder folder = LocalFolder::open(m_dir.path());
    QVERIFY(folder.isOpen());
    const std::optional<LocalEntry> seen = folder.entry(u"planned.txt"_qs);
    QVERIFY(seen && seen->kind == EntryKind::File && seen->id.isKnown());

    const QString planned = path(u"planned.txt"_qs);
    if (make == u"other"_qs) {
        writeFile(path(u"new"_qs), "other");
        QVERIFY(QFile::remove(planned) && QFile::rename(path(u"new"_qs), planned));
    } else if (!make.isEmpty()) {
        QVERIFY(QFile::remove(planned));
    }
    QLocalServer socket;
    if (make == u"folder"_qs)
        QVERIFY(m_dir.mkdir(u"planned.txt"_qs));
#ifdef Q_OS_UNIX
    else if (make == u"link"_qs)
        QVERIFY(QFile::link(path(u"private.key"_qs), planned));
    else if (make == u"fifo"_qs)
        QCOMPARE(::mkfifo(QFile::encodeName(planned).constData(), 0600), 0);
    else if (make == u"socket"_qs)
        QVERIFY(socket.listen(planned));
#endif

    ReadFailure why = ReadFailure::Failed;
    QString error;
    const std::shared_ptr<LocalReadFile> file
        = LocalReadFile::open(folder, u"planned.txt"_qs, expectTheOld ? seen->id : EntryId{}, &why, &error);
    QCOMPARE(int(why), failure);
    QCOMPARE(file != nullptr, failure == int(ReadFailure::None));
    if (!file)
        return;
    QByteArray bytes(64, 0);
    QCOMPARE(file->readAt(0, bytes.data(), bytes.size(), &error), qint64(7));
    QCOMPARE(bytes.left(7), QByteArray("planned"));
#ifdef Q_OS_UNIX
    // Held: the file read is the one opened, whatever its name holds now.
    // (Windows keeps a removed open file's name until it is closed.)
    QVERIFY(QFile::remove(planned));
    writeFile(planned, "changed");
    QCOMPARE(file->readAt(0, bytes.data(), bytes.size(), &error), qint64(7));
    QCOMPARE(bytes.left(7), QByteArray("planned"));
#endif
}

void TestLocalDisk::foldersClosedMeanwhileMustBeTheSame_data()
{
    QTest::addColumn<int>("folders"); // past the held ones, the first are reached again
    QTest::addColumn<bool>("held");
    QTest::newRow("still held") << 4 << true;
    QTest::newRow("closed meanwhile") << HeldFolders::heldAtMost + 8 << false;
}

void TestLocalDisk::foldersClosedMeanwhileMustBeTheSame()
{
    QFETCH(int, folders);
    QFETCH(bool, held);
    for (int i = 0; i < folders; ++i) {
        QVERIFY(m_dir.mkpath(u"top/d%1"_qs.arg(i)));
        writeFile(path(u"top/d%1/f.txt"_qs.arg(i)), "planned");
    }
    HeldFolders map(LocalFolder::open(path(u"top"_qs)));
    std::optional<LocalEntry> file;
    for (int i = 0; i < folders; ++i) {
        const LocalFolder folder = map.reach(u"d%1"_qs.arg(i));
        QVERIFY(folder.isOpen());
        if (i == 0)
            file = folder.entry(u"f.txt"_qs);
    }
    QVERIFY(file);
    // d0 is swapped for another folder of the same name, holding a file of the same name.
#ifdef Q_OS_WIN
    if (held) { // a folder held open can't be renamed away there
        QVERIFY(!m_dir.rename(u"top/d0"_qs, u"elsewhere"_qs));
        return;
    }
#endif
    QVERIFY(m_dir.rename(u"top/d0"_qs, u"elsewhere"_qs));
    QVERIFY(m_dir.mkpath(u"top/d0"_qs));
    writeFile(path(u"top/d0/f.txt"_qs), "swapped");

    const LocalFolder again = map.reach(u"d0"_qs);
    QCOMPARE(again.isOpen(), held);
    if (!held) {
        QCOMPARE(int(again.failure()), int(ReadFailure::Changed));
        return;
    }
    ReadFailure why = ReadFailure::Failed;
    QString error;
    const auto opened = LocalReadFile::open(map.holderOf(u"d0/f.txt"_qs), u"f.txt"_qs, file->id, &why, &error);
    QVERIFY2(opened, qPrintable(error));
    QByteArray bytes(16, 0);
    QCOMPARE(opened->readAt(0, bytes.data(), bytes.size(), &error), qint64(7));
    QCOMPARE(bytes.left(7), QByteArray("planned"));
}

void TestLocalDisk::aBigTreeHoldsFewDescriptors()
{
    // 12 chains of 25 nested folders: 300 folders, each reached twice, the
    // second time mostly from folders closed meanwhile.
    QStringList leaves;
    for (int chain = 0; chain < 12; ++chain) {
        QString relative = u"c%1"_qs.arg(chain);
        for (int depth = 1; depth < 25; ++depth)
            relative += u"/d%1"_qs.arg(depth);
        QVERIFY(m_dir.mkpath(u"top/"_qs + relative));
        leaves << relative;
    }
    HeldFolders map(LocalFolder::open(path(u"top"_qs)));
    const auto descriptors = [] { return QDir(u"/proc/self/fd"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    const qsizetype before = descriptors();
    QList<EntryId> first;
    for (const QString &leaf : std::as_const(leaves)) {
        const LocalFolder folder = map.reach(leaf, /*create=*/false);
        QVERIFY2(folder.isOpen(), qPrintable(leaf));
        first << folder.id();
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        const LocalFolder folder = map.reach(leaves.at(i), false);
        QVERIFY(folder.isOpen());
        QVERIFY(folder.id().sameAs(first.at(i)));
        // A new folder made below a folder reached again.
        QVERIFY(map.reach(leaves.at(i) + u"/yeni"_qs, /*create=*/true).isOpen());
    }
    if (QFileInfo::exists(u"/proc/self/fd"_qs))
        QVERIFY(descriptors() - before <= HeldFolders::heldAtMost + 2);
    QVERIFY(QFileInfo(path(u"top/"_qs + leaves.last() + u"/yeni"_qs)).isDir());
}

void TestLocalDisk::unknownEntryIsNeverReplaced()
{
    writeFile(path(u"there.txt"_qs), "old");
    const SaveTarget target = SaveTarget::open(path(u"there.txt"_qs));
    const std::optional<EntryId> seen = target.existing();
    QVERIFY(seen && seen->isKnown());
    {
        SaveFile file(target);
        QVERIFY(file.open() && file.write("new"));
        // An unknown entry (all zero) was agreed to: nothing there is that one.
        QCOMPARE(file.place(ReplaceRule::only(EntryId{})), SaveFile::Placed::Occupied);
        QCOMPARE(readFile(path(u"there.txt"_qs)), QByteArray("old"));
        QCOMPARE(file.place(ReplaceRule::only(*seen)), SaveFile::Placed::Done);
    }
    QCOMPARE(readFile(path(u"there.txt"_qs)), QByteArray("new"));
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{u"there.txt"_qs});
}

void TestLocalDisk::discardLeavesAnotherFileAtItsName()
{
    const SaveTarget target = SaveTarget::open(path(u"target.txt"_qs));
    QStringList temporaries;
    bool swapped = false;
    {
        SaveFile file(target);
        QVERIFY(file.open() && file.write("partial"));
        temporaries = m_dir.entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(temporaries.size(), 1);
        // Something else takes the temporary's name before the download ends
        // (where the system lets it: Windows refuses, the file being held
        // open without delete sharing).
        writeFile(path(u"other"_qs), "someone's");
        swapped = QFile::remove(path(temporaries.first()));
#ifdef Q_OS_UNIX
        QVERIFY(swapped);
#endif
        if (swapped)
            QVERIFY(QFile::rename(path(u"other"_qs), path(temporaries.first())));
    }
    if (swapped)
        QCOMPARE(readFile(path(temporaries.first())), QByteArray("someone's"));
    else
        QVERIFY(!QFileInfo::exists(path(temporaries.first())));
    QVERIFY(!QFileInfo::exists(path(u"target.txt"_qs)));
}

QTEST_MAIN(TestLocalDisk)
#include "tst_local_disk.moc"
