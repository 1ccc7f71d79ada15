// The local-disk layer on Windows' own file system: sub-folders, reads and
// writes are reached from the held folder handle (a folder moved or a
// reparse point put in the way leads nowhere else), the temporary file is
// put in place and removed by its own handle, entry ids are always read,
// and a file saved over keeps its attributes and ACL.

#include "local_files.h"
#include "local_folder.h"
#include "native_disk.h"
#include "read_file.h"
#include "save_target.h"
#include "windows_links.h"
#include "wine.h"

#include <QTemporaryDir>
#include <QtTest>

#include <aclapi.h>
#include <sddl.h>

namespace {

enum class Present { Nothing, Folder, File };

// With no flags the move refuses an existing destination and fails across volumes instead of
// copying. A success therefore means the same entry is now under the new name, which the tests on
// held handles rely on.
bool movePath(const QString &from, const QString &to)
{
    return MoveFileExW(native(from).c_str(), native(to).c_str(), 0);
}

// A failed read gives INVALID_FILE_ATTRIBUTES, which has every bit set. Masked with `kept` in
// savedOverKeepsAttributes that is 0x27, a combination no row asks for, so a file that can't be
// read never passes as a match.
DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(native(path).c_str());
}

// The DACL of `path` (the entry itself) in SDDL, or why it can't be read.
QString daclOf(const QString &path)
{
    // READ_CONTROL is the only right asked for, enough to read a security descriptor.
    // FILE_FLAG_OPEN_REPARSE_POINT makes a link at `path` answer for itself instead of for what it
    // points to.
    const HANDLE entry = CreateFileW(native(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE)
        return u"<not opened: "_qs + lastError() + u'>';
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The error comes back as the return value, not through GetLastError, so it is turned into
    // text from `got`. The descriptor is a copy allocated for the caller, which is why the handle
    // can be closed before it is used.
    const DWORD got = GetSecurityInfo(
        entry, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &descriptor);
    CloseHandle(entry);
    if (got != ERROR_SUCCESS)
        return u"<no DACL: "_qs + qt_error_string(int(got)) + u'>';
    LPWSTR text = nullptr;
    // Each way to fail gives a text starting with "<", which no SDDL does. savedOverKeepsTheAcl
    // tests for that character to tell a failed read from a real DACL.
    QString result = u"<not converted>"_qs;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = QString::fromWCharArray(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

// Replaces the DACL alone; owner and group stay as they are. False means either that the text is
// not valid SDDL or that the system refused to set it.
bool setDacl(const QString &path, const QString &sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // utf16() is null-terminated and has the 16-bit units the wide Windows calls take, so the text
    // needs no copy. The descriptor made here is freed with LocalFree on the path that goes on.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            reinterpret_cast<LPCWSTR>(sddl.utf16()), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    const bool set = SetFileSecurityW(native(path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
}

// A file written through the layer at `name` in `folder`, placed by `rule`;
// why it failed goes to the test's log.
SaveFile::Placed save(const SaveFolder &folder, const QString &name, const QByteArray &bytes, const ReplaceRule &rule)
{
    // The SaveFile lives only for this call, so by the time a caller looks at the folder the
    // object and whatever it held open are gone.
    SaveFile file(folder.target(name));
    // A file that could not be opened or written is never placed and counts as Failed, the same as
    // a placing that went wrong. Occupied can therefore only come from place() itself.
    const SaveFile::Placed placed = file.open() && file.write(bytes) ? file.place(rule) : SaveFile::Placed::Failed;
    if (placed == SaveFile::Placed::Failed)
        qInfo("not saved: %s", qPrintable(file.errorString()));
    return placed;
}

QStringList temporaries(const QString &folder)
{
    // Both ends of the name are anchored, so a target such as "rapor.pdf" or a plain "a.part" is
    // not counted. Tests use the count to see in which folder a file is being written before it is
    // placed.
    return folderEntries(folder).filter(QRegularExpression(u"^\\.indirme-.*\\.part$"_qs));
}

} // namespace

// Holds no state between tests: each one builds its own temporary folder and opens it through the
// layer. Qt Test calls a slot ending in _data first and then runs its namesake once per row.
class TestWindowsLocalDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void subFolderFromTheHeldFolder_data();
    void subFolderFromTheHeldFolder();
    void writesStayInTheHeldFolder();
    void reparsePointAtASubFolderName_data();
    void reparsePointAtASubFolderName();
    void readingRefusesWhatIsNotThePlannedFile_data();
    void readingRefusesWhatIsNotThePlannedFile();
    void readingFollowsTheOpenedFile();
    void idsAreReadAndAgree();
    void placedByHandle_data();
    void placedByHandle();
    void removalByHandleLeavesTheNameAlone();
    void savedOverKeepsAttributes_data();
    void savedOverKeepsAttributes();
    void savedOverKeepsTheAcl_data();
    void savedOverKeepsTheAcl();
};

// `create` only matters when nothing has the name: the result is then None or Gone. With a file
// there it must not help, since making the folder would cost the user that file; the answer is
// Changed.
void TestWindowsLocalDisk::subFolderFromTheHeldFolder_data()
{
    QTest::addColumn<Present>("present");
    QTest::addColumn<bool>("create");
    QTest::addColumn<ReadFailure>("failure");
    QTest::addRow("missing, made") << Present::Nothing << true << ReadFailure::None;
    QTest::addRow("missing, not made") << Present::Nothing << false << ReadFailure::Gone;
    QTest::addRow("a folder") << Present::Folder << false << ReadFailure::None;
    QTest::addRow("a folder, made if missing") << Present::Folder << true << ReadFailure::None;
    QTest::addRow("a file") << Present::File << true << ReadFailure::Changed;
}

void TestWindowsLocalDisk::subFolderFromTheHeldFolder()
{
    QFETCH(Present, present);
    QFETCH(bool, create);
    QFETCH(ReadFailure, failure);
    QTemporaryDir base;
    const QString path = base.filePath(u"alt klasör"_qs);
    if (present == Present::Folder) {
        QVERIFY(QDir().mkdir(path));
        writeFile(path + u"/içindeki.txt"_qs, "x");
    } else if (present == Present::File) {
        writeFile(path, "dosya");
    }
    const LocalFolder top = LocalFolder::open(base.path());
    QVERIFY2(top.isOpen(), qPrintable(top.errorString()));

    // The sub-folder is named relative to `top`, not by a full path, so the lookup starts at the
    // folder already held open.
    const LocalFolder sub = top.sub(u"alt klasör"_qs, create);

    QCOMPARE(sub.failure(), failure);
    QCOMPARE(sub.isOpen(), failure == ReadFailure::None);
    if (sub.isOpen()) {
        QVERIFY(sub.id().isKnown());
        // One id comes from looking the name up in the parent, the other from the opened
        // sub-folder. Their agreement shows that what was opened is what stands at that name.
        QVERIFY(top.entry(u"alt klasör"_qs)->id.sameAs(sub.id()));
        QStringList listed;
        QString error;
        const bool read = sub.list(
            [&](const LocalEntry &entry) {
                listed << entry.name;
                return true;
            },
            &error);
        QVERIFY2(read, qPrintable(error));
        // An existing folder must still list its file, which shows it was entered and not made
        // anew; one that was just made lists nothing.
        QCOMPARE(listed, present == Present::Folder ? QStringList{u"içindeki.txt"_qs} : QStringList());
    }
    // Only "missing, not made" leaves the parent empty. In the other rows the one name is there,
    // either from before or made by sub().
    QCOMPARE(folderEntries(base.path()),
        present != Present::Nothing || create ? QStringList{u"alt klasör"_qs} : QStringList());
    if (present == Present::File)
        QCOMPARE(readFile(path), QByteArray("dosya"));
}

// The chosen folder is held: it can't be moved away, and when a folder
// above it is (wine lets it; Windows refuses while something below is
// open), a folder made at the old path meanwhile gets nothing.
void TestWindowsLocalDisk::writesStayInTheHeldFolder()
{
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath(u"dış/seçilen"_qs));
    const SaveFolder chosen = SaveFolder::open(base.filePath(u"dış/seçilen"_qs));
    QVERIFY2(chosen.isOpen(), qPrintable(chosen.errorString()));

    // The chosen folder itself must refuse to move while `chosen` is open. Moving its parent may
    // or may not work, so the outcome is recorded and the rest of the test follows it.
    QVERIFY(!movePath(base.filePath(u"dış/seçilen"_qs), base.filePath(u"dış/başka"_qs)));
    const bool outerMoved = movePath(base.filePath(u"dış"_qs), base.filePath(u"taşınan"_qs));
    if (outerMoved)
        QVERIFY(QDir(base.path()).mkpath(u"dış/seçilen"_qs)); // the decoy at the old path
    // The path where the held folder really is now. The checks below read through it, while the
    // layer is given nothing but the handle-based `chosen`.
    const QString held = base.filePath(outerMoved ? u"taşınan/seçilen"_qs : u"dış/seçilen"_qs);

    const SaveFolder made = chosen.subFolder(u"yeni"_qs, true);
    QVERIFY2(made.isOpen(), qPrintable(made.errorString()));
    SaveFile below(made.target(u"a.txt"_qs));
    SaveFile top(chosen.target(u"b.txt"_qs));
    QVERIFY2(below.open() && below.write("içerik"), qPrintable(below.errorString()));
    QVERIFY2(top.open() && top.write("öteki"), qPrintable(top.errorString()));
    // Each temporary lies in the folder its file is meant for, not in a shared place, so putting
    // it there is a rename within one folder. The count at `held` sees only that level and not the
    // one inside "yeni".
    QCOMPARE(temporaries(held + u"/yeni"_qs).size(), 1);
    QCOMPARE(temporaries(held).size(), 1);

    // Both files are placed before anything is compared, because a failed comparison leaves the
    // function at once and the second result would never be known.
    const SaveFile::Placed placedBelow = below.place(ReplaceRule::nothing());
    const SaveFile::Placed placedTop = top.place(ReplaceRule::nothing());

    // Checked ahead of the wine branch, since the decoy has to stay empty whether or not the
    // placing worked. Code that went by the old path would have found a perfectly usable folder
    // here.
    if (outerMoved)
        QCOMPARE(folderEntries(base.filePath(u"dış/seçilen"_qs)), QStringList());
    if (outerMoved && runsUnderWine()) {
        // Wine renames and removes by the path it opened a file by: below a
        // moved folder that path is gone, and the rename fails (it never
        // lands elsewhere); the temporaries stay behind.
        QCOMPARE(placedBelow, SaveFile::Placed::Failed);
        QCOMPARE(placedTop, SaveFile::Placed::Failed);
        // Filtered by "txt" because the folder "yeni" and the leftover temporaries are still
        // there; what matters is that neither file got its final name.
        QCOMPARE(folderEntries(held).filter(u"txt"_qs), QStringList());
        return;
    }
    QCOMPARE(placedBelow, SaveFile::Placed::Done);
    QCOMPARE(placedTop, SaveFile::Placed::Done);
    QCOMPARE(folderEntries(held), (QStringList{u"b.txt"_qs, u"yeni"_qs}));
    QCOMPARE(readFile(held + u"/yeni/a.txt"_qs), QByteArray("içerik"));
    QCOMPARE(readFile(held + u"/b.txt"_qs), QByteArray("öteki"));
}

void TestWindowsLocalDisk::reparsePointAtASubFolderName_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("create");
    QTest::addRow("junction") << Link::Junction << false;
    QTest::addRow("junction, made if missing") << Link::Junction << true;
    QTest::addRow("folder link, made if missing") << Link::Folder << true;
}

// A junction or folder link at a sub-folder's name is refused, never entered.
void TestWindowsLocalDisk::reparsePointAtASubFolderName()
{
    QFETCH(Link, link);
    QFETCH(bool, create);
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath(u"seçilen"_qs) && QDir(base.path()).mkpath(u"dışarısı"_qs));
    const QString at = base.filePath(u"seçilen/alt"_qs);
    if (const QString why = makeLink(link, at, base.filePath(u"dışarısı"_qs)); !why.isEmpty())
        QSKIP(qPrintable(why));
    const SaveFolder chosen = SaveFolder::open(base.filePath(u"seçilen"_qs));
    QVERIFY(chosen.isOpen());

    // The same name is tried through both entrances, the plain folder and the one for saving, so
    // neither can follow a link that the other refuses.
    const LocalFolder sub = chosen.folder().sub(u"alt"_qs, create);
    const SaveFolder saveSub = chosen.subFolder(u"alt"_qs, create);

    QVERIFY(!sub.isOpen());
    QCOMPARE(sub.failure(), ReadFailure::Changed);
    QVERIFY(!saveSub.isOpen());
    // `anything` is the most permissive rule, so the failure can't be put down to the rule: a
    // folder that did not open gives a target that can't be written.
    QCOMPARE(save(saveSub, u"a.txt"_qs, "x", ReplaceRule::anything()), SaveFile::Placed::Failed);
    QVERIFY(isReparsePoint(at));
    QCOMPARE(folderEntries(base.filePath(u"dışarısı"_qs)), QStringList());
    // Taken away before QTemporaryDir clears the tree, so that its removal meets no link.
    removeLink(at);
}

// What happens to "veri.bin" after its entry was looked up and before it is opened for reading,
// the gap in which a planned file can turn into something else.
enum class Change { None, Directory, Swapped, Missing, Junction, FileLink, HeldExclusively };

// The two Swapped rows differ only in the id: with the planned one the other file is refused,
// without it any regular file at the name will do. Folders, junctions and links are refused even
// when no id is asked for.
void TestWindowsLocalDisk::readingRefusesWhatIsNotThePlannedFile_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("expectId"); // the planned id is asked for
    QTest::addColumn<ReadFailure>("failure");
    QTest::addRow("the planned file") << Change::None << true << ReadFailure::None;
    QTest::addRow("another file at its name") << Change::Swapped << true << ReadFailure::Changed;
    QTest::addRow("another file, no id asked") << Change::Swapped << false << ReadFailure::None;
    QTest::addRow("a folder at its name") << Change::Directory << false << ReadFailure::Changed;
    QTest::addRow("gone") << Change::Missing << true << ReadFailure::Gone;
    QTest::addRow("a junction at its name") << Change::Junction << false << ReadFailure::Changed;
    QTest::addRow("a file link at its name") << Change::FileLink << false << ReadFailure::Changed;
    QTest::addRow("held without sharing") << Change::HeldExclusively << true << ReadFailure::Denied;
}

void TestWindowsLocalDisk::readingRefusesWhatIsNotThePlannedFile()
{
    QFETCH(Change, change);
    QFETCH(bool, expectId);
    QFETCH(ReadFailure, failure);
    QTemporaryDir base;
    const QString path = base.filePath(u"veri.bin"_qs);
    QByteArray bytes;
    // The pattern repeats every 256 bytes, so a read from the wrong place shows: offset 0 holds 0,
    // while offset 50000 holds 350000 mod 256 = 48.
    for (int i = 0; i < 100000; ++i)
        bytes += char(i * 7);
    writeFile(path, bytes);
    writeFile(base.filePath(u"başka.bin"_qs), "başkası");
    const LocalFolder folder = LocalFolder::open(base.path());
    // Looked up before the change below, as a transfer plans its files before reading them. This
    // id is the one the swapped file must fail to match.
    const std::optional<LocalEntry> planned = folder.entry(u"veri.bin"_qs);
    QVERIFY(planned && planned->id.isKnown());

    HANDLE holder = INVALID_HANDLE_VALUE;
    switch (change) {
    case Change::None:
        break;
    case Change::Swapped:
        // The new file is written while the old one still exists. Deleting first could let the
        // file system give the freed id to the new file, and the swap would then go unnoticed.
        writeFile(path + u".yeni"_qs, "yeni dosya");
        QVERIFY(QFile::remove(path) && QFile::rename(path + u".yeni"_qs, path));
        break;
    case Change::Directory:
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        break;
    case Change::Missing:
        QVERIFY(QFile::remove(path));
        break;
    case Change::Junction:
    // Both links lead to something real, the base folder or "başka.bin", so an open that followed
    // them would succeed. A dangling link would fail anyway and prove nothing.
    case Change::FileLink:
        QVERIFY(QFile::remove(path));
        if (const QString why = change == Change::Junction ? makeLink(Link::Junction, path, base.path())
                                                           : makeLink(Link::File, path, base.filePath(u"başka.bin"_qs));
            !why.isEmpty())
            QSKIP(qPrintable(why));
        break;
    case Change::HeldExclusively:
        // A share mode of 0 makes any other open of the file fail for as long as `holder` is open.
        // The file is still there, so the layer has to say Denied and not Gone.
        holder = CreateFileW(native(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(holder != INVALID_HANDLE_VALUE);
        break;
    }

    // Starts at a value no row expects, so an open() that forgot to report its result would fail
    // the comparison in every row.
    ReadFailure got = ReadFailure::Failed;
    QString error;
    const std::shared_ptr<LocalReadFile> file
        = LocalReadFile::open(folder, u"veri.bin"_qs, expectId ? planned->id : EntryId{}, &got, &error);
    // The handle and the link are released before the first check, because a failing check returns
    // at once and would leave them in the way of the folder's removal.
    if (holder != INVALID_HANDLE_VALUE)
        CloseHandle(holder);
    if (change == Change::Junction || change == Change::FileLink)
        removeLink(path);

    QVERIFY2(got == failure, qPrintable(error));
    QCOMPARE(bool(file), failure == ReadFailure::None);
    if (change == Change::None) {
        // Reads at an offset, not where the last one ended.
        QByteArray piece(1000, '\0');
        QCOMPARE(file->readAt(50000, piece.data(), piece.size(), &error), qint64(1000));
        QCOMPARE(piece, bytes.mid(50000, 1000));
        QCOMPARE(file->readAt(0, piece.data(), piece.size(), &error), qint64(1000));
        QCOMPARE(piece, bytes.left(1000));
        // Reading exactly at the end gives 0 bytes, which is the normal end of the file and not an
        // error.
        QCOMPARE(file->readAt(bytes.size(), piece.data(), piece.size(), &error), qint64(0));
        QCOMPARE(file->size(), qint64(bytes.size()));
    }
}

// What is read is the file opened, whatever its name does meanwhile.
void TestWindowsLocalDisk::readingFollowsTheOpenedFile()
{
    QTemporaryDir base;
    writeFile(base.filePath(u"a.txt"_qs), "ilk içerik");
    const LocalFolder folder = LocalFolder::open(base.path());
    ReadFailure failure = ReadFailure::Failed;
    QString error;
    const std::shared_ptr<LocalReadFile> file = LocalReadFile::open(folder, u"a.txt"_qs, {}, &failure, &error);
    QVERIFY2(file, qPrintable(error));

    // Windows lets an open file be renamed only if its handle shares delete access, so this move
    // also checks how the layer opened it. A second file then takes the name "a.txt".
    QVERIFY2(movePath(base.filePath(u"a.txt"_qs), base.filePath(u"b.txt"_qs)), qPrintable(lastError()));
    writeFile(base.filePath(u"a.txt"_qs), "başka bir dosya");

    // The buffer is longer than either text, so a read gives the whole content: the first file's
    // 11 UTF-8 bytes. Only the `n` bytes read are compared, without the zeros behind them.
    QByteArray read(64, '\0');
    const qint64 n = file->readAt(0, read.data(), read.size(), &error);
    QCOMPARE(read.left(n), QByteArray("ilk içerik"));
}

// Every entry that can be opened has a real id, and a listing, a look and
// an opened handle give the same one.
void TestWindowsLocalDisk::idsAreReadAndAgree()
{
    QTemporaryDir base;
    writeFile(base.filePath(u"dosya.txt"_qs), "1");
    writeFile(base.filePath(u"öteki.txt"_qs), "2");
    QVERIFY(QDir(base.path()).mkdir(u"klasör"_qs));
    const LocalFolder folder = LocalFolder::open(base.path());
    QVERIFY(folder.id().isKnown());

    QHash<QString, EntryId> listed;
    QHash<QString, EntryKind> kinds;
    QString error;
    QVERIFY2(folder.list(
                 [&](const LocalEntry &entry) {
                     listed.insert(entry.name, entry.id);
                     kinds.insert(entry.name, entry.kind);
                     return true;
                 },
                 &error),
        qPrintable(error));

    // Counted first, since the loop below would pass without checking anything if the listing were
    // empty.
    QCOMPARE(listed.size(), 3);
    QCOMPARE(kinds.value(u"klasör"_qs), EntryKind::Folder);
    QCOMPARE(kinds.value(u"dosya.txt"_qs), EntryKind::File);
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        QVERIFY2(it->isKnown(), qPrintable(it.key()));
        QVERIFY2(folder.entry(it.key())->id.sameAs(*it), qPrintable(it.key()));
    }
    // Two files must differ; otherwise a layer giving every entry the same id would pass all the
    // comparisons of agreement around this line.
    QVERIFY(!listed.value(u"dosya.txt"_qs).sameAs(listed.value(u"öteki.txt"_qs)));
    QVERIFY(folder.sub(u"klasör"_qs, false).id().sameAs(listed.value(u"klasör"_qs)));
    ReadFailure failure = ReadFailure::Failed;
    // The listed id is handed in as the planned one, so open() itself has to accept it before the
    // opened file's own id is compared.
    const auto file = LocalReadFile::open(folder, u"dosya.txt"_qs, listed.value(u"dosya.txt"_qs), &failure, &error);
    QVERIFY2(file, qPrintable(error));
    QVERIFY(file->id().sameAs(listed.value(u"dosya.txt"_qs)));
}

enum class Meanwhile { Nothing, FileAppears, FolderAppears, Swapped };
// Stands for a ReplaceRule in the table. The real rule for Agreed needs the id of a file that
// exists only once the test has written it, so it is built in the test.
enum class Rule { Nothing, Agreed, Anything };

// Occupied means the name is held by something the rule does not cover, so the user can be asked
// again. A folder at the name is Failed even under Anything: it is never replaced by a file.
void TestWindowsLocalDisk::placedByHandle_data()
{
    QTest::addColumn<QByteArray>("before"); // at the name when the file is opened; null: nothing
    QTest::addColumn<Meanwhile>("meanwhile"); // before it is put in place
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<SaveFile::Placed>("placed");
    QTest::addColumn<QByteArray>("after"); // at the name; null: a folder
    QTest::addRow("a free name") << QByteArray() << Meanwhile::Nothing << Rule::Nothing << SaveFile::Placed::Done
                                 << QByteArray("yeni");
    QTest::addRow("taken meanwhile, not replaced") << QByteArray() << Meanwhile::FileAppears << Rule::Nothing
                                                   << SaveFile::Placed::Occupied << QByteArray("başkası");
    QTest::addRow("the agreed file, replaced")
        << QByteArray("eski") << Meanwhile::Nothing << Rule::Agreed << SaveFile::Placed::Done << QByteArray("yeni");
    QTest::addRow("the agreed file swapped meanwhile") << QByteArray("eski") << Meanwhile::Swapped << Rule::Agreed
                                                       << SaveFile::Placed::Occupied << QByteArray("başkası");
    QTest::addRow("anything, a file that appeared")
        << QByteArray() << Meanwhile::FileAppears << Rule::Anything << SaveFile::Placed::Done << QByteArray("yeni");
    QTest::addRow("anything, a folder stays")
        << QByteArray() << Meanwhile::FolderAppears << Rule::Anything << SaveFile::Placed::Failed << QByteArray();
}

void TestWindowsLocalDisk::placedByHandle()
{
    QFETCH(QByteArray, before);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(Rule, rule);
    QFETCH(SaveFile::Placed, placed);
    QFETCH(QByteArray, after);
    QTemporaryDir base;
    const QString target = base.filePath(u"rapor.pdf"_qs);
    if (!before.isNull())
        writeFile(target, before);
    const SaveFolder folder = SaveFolder::open(base.path());
    // Read before the new file is opened, at the point where a user would be asked. It stays fixed
    // while the name changes hands below, which is what lets the swapped row end as Occupied.
    const std::optional<EntryId> agreed = folder.target(u"rapor.pdf"_qs).existing();
    QCOMPARE(agreed.has_value(), !before.isNull());

    {
        // Kept in a scope of its own so that the SaveFile is destroyed before the folder is looked
        // at. The last check, that only "rapor.pdf" remains, depends on this when the placing did
        // not end in Done.
        SaveFile file(folder.target(u"rapor.pdf"_qs));
        QVERIFY2(file.open() && file.write("yeni"), qPrintable(file.errorString()));
        QCOMPARE(temporaries(base.path()).size(), 1);
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::FileAppears:
            writeFile(target, "başkası");
            break;
        case Meanwhile::FolderAppears:
            QVERIFY(QDir().mkdir(target));
            break;
        case Meanwhile::Swapped:
            // Written beside the old file and then renamed into place, so the two exist together
            // for a moment and can't share an id.
            writeFile(target + u".yeni"_qs, "başkası");
            QVERIFY(QFile::remove(target) && QFile::rename(target + u".yeni"_qs, target));
            break;
        }
        const ReplaceRule replace = rule == Rule::Nothing ? ReplaceRule::nothing()
            : rule == Rule::Agreed                        ? ReplaceRule::only(agreed.value_or(EntryId{}))
                                                          : ReplaceRule::anything();
        QCOMPARE(file.place(replace), placed);
    }

    if (after.isNull())
        QVERIFY(QFileInfo(target).isDir() && !isReparsePoint(target));
    else
        QCOMPARE(readFile(target), after);
    QCOMPARE(folderEntries(base.path()), QStringList{u"rapor.pdf"_qs}); // the temporary is gone either way
}

// The file is removed by its handle: renamed meanwhile, it still goes, and
// another file that took its old name stays.
void TestWindowsLocalDisk::removalByHandleLeavesTheNameAlone()
{
    QTemporaryDir base;
    const LocalFolder folder = LocalFolder::open(base.path());
    bool exists = false;
    QString error;
    const NativeDisk::Handle file = NativeDisk::createFile(folder.handle(), u"a.part"_qs, &exists, &error);
    QVERIFY2(file != NativeDisk::invalidHandle, qPrintable(error));
    QVERIFY(NativeDisk::write(file, "geçici", &error));
    // Creating is exclusive: a second call for a taken name gives no handle and sets `exists`, so
    // the caller can tell a taken name from other errors and try another.
    QCOMPARE(NativeDisk::createFile(folder.handle(), u"a.part"_qs, &exists, &error), NativeDisk::invalidHandle);
    QVERIFY(exists);
    QCOMPARE(
        NativeDisk::rename(folder.handle(), file, u"a.part"_qs, u"b.part"_qs, false, &error), NativeDisk::Moved::Done);
    QCOMPARE(folderEntries(base.path()), QStringList{u"b.part"_qs});
    writeFile(base.filePath(u"a.part"_qs), "başkası");

    // The name passed is deliberately the outdated one. The handle's file is now "b.part", and
    // "a.part" is a different file; removal by name would delete that one and leave the temporary
    // behind.
    NativeDisk::removeFile(folder.handle(), file, u"a.part"_qs);

    QCOMPARE(folderEntries(base.path()), QStringList{u"a.part"_qs});
    QCOMPARE(readFile(base.filePath(u"a.part"_qs)), QByteArray("başkası"));
}

// The archive bit is in every row because Windows sets it on files that are written; without it
// the new file would differ from the old one for a reason that has nothing to do with the layer.
void TestWindowsLocalDisk::savedOverKeepsAttributes_data()
{
    QTest::addColumn<DWORD>("attributes");
    QTest::addRow("plain") << DWORD(FILE_ATTRIBUTE_ARCHIVE);
    QTest::addRow("hidden") << DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    QTest::addRow("system") << DWORD(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    QTest::addRow("read-only") << DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    QTest::addRow("hidden and read-only")
        << DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
}

// A file saved over keeps what it was marked with; a read-only one is
// replaced as agreed and the new file is read-only too.
void TestWindowsLocalDisk::savedOverKeepsAttributes()
{
    QFETCH(DWORD, attributes);
    // Attributes outside this mask are ignored, since a file system may add some of its own.
    // "Hidden and read-only" is compared as 0x02 + 0x01 + 0x20 = 0x23.
    constexpr DWORD kept
        = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    QTemporaryDir base;
    const QString target = base.filePath(u"ayarlar.ini"_qs);
    writeFile(target, "eski");
    QVERIFY(SetFileAttributesW(native(target).c_str(), attributes));
    // Read back before saving: where the system did not store the attributes in the first place,
    // their absence afterwards would say nothing about the layer.
    if ((attributesOf(target) & kept) != attributes)
        QSKIP(qPrintable(u"attributes %1 are not kept on a file here (wine)"_qs.arg(attributes, 0, 16)));
    const SaveFolder folder = SaveFolder::open(base.path());
    const std::optional<EntryId> agreed = folder.target(u"ayarlar.ini"_qs).existing();
    QVERIFY(agreed && agreed->isKnown());

    QCOMPARE(save(folder, u"ayarlar.ini"_qs, "yeni", ReplaceRule::only(*agreed)), SaveFile::Placed::Done);

    QCOMPARE(readFile(target), QByteArray("yeni"));
    QCOMPARE(attributesOf(target) & kept, attributes);
    // A different id shows that the old file was replaced by a new one and not rewritten in place,
    // so its attributes had to be carried over.
    QVERIFY(!folder.target(u"ayarlar.ini"_qs).existing()->sameAs(*agreed));
    SetFileAttributesW(native(target).c_str(), FILE_ATTRIBUTE_NORMAL); // so that the folder can go
    QCOMPARE(folderEntries(base.path()), QStringList{u"ayarlar.ini"_qs});
}

// The first row gives full access to the system, administrators and owner and lets everyone read;
// the second adds read access for signed-in users. Both must differ from what a new file in the
// folder gets, or the test has nothing to show.
void TestWindowsLocalDisk::savedOverKeepsTheAcl_data()
{
    QTest::addColumn<QString>("dacl");
    // Protected: only these entries, nothing from the folder.
    QTest::addRow("private") << u"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)(A;;FR;;;WD)"_qs;
    // An entry of its own in front of what the folder passes on.
    QTest::addRow("one more reader") << u"D:AI(A;;FR;;;AU)"_qs;
}

void TestWindowsLocalDisk::savedOverKeepsTheAcl()
{
    QFETCH(QString, dacl);
    QTemporaryDir base;
    const QString target = base.filePath(u"gizli.txt"_qs);
    writeFile(target, "eski");
    writeFile(base.filePath(u"sıradan.txt"_qs), "x");
    // What a file gets when nobody sets anything, taken from a neighbour in the same folder. It
    // serves twice: to see that the special DACL took hold, and as the expected one for "yeni.txt"
    // at the end.
    const QString ordinary = daclOf(base.filePath(u"sıradan.txt"_qs));
    QVERIFY2(setDacl(target, dacl), qPrintable(lastError()));
    // The DACL is read back and not compared with the row's text, because the system may write it
    // differently from how it was given. Both sides of the later comparison come from daclOf().
    const QString wanted = daclOf(target);
    if (wanted == ordinary || wanted.startsWith(u'<'))
        QSKIP(qPrintable(u"a file's DACL is not kept here (wine?): "_qs + wanted));
    const SaveFolder folder = SaveFolder::open(base.path());
    const std::optional<EntryId> agreed = folder.target(u"gizli.txt"_qs).existing();

    QCOMPARE(
        save(folder, u"gizli.txt"_qs, "yeni", ReplaceRule::only(agreed.value_or(EntryId{}))), SaveFile::Placed::Done);

    QCOMPARE(readFile(target), QByteArray("yeni"));
    // The content is new but the rights are the old file's. A file that is created and renamed
    // over another would otherwise come with the folder's defaults and could be readable by more
    // people than before.
    QCOMPARE(daclOf(target), wanted);
    // A new name gets the folder's usual rights, not the last file's.
    QCOMPARE(save(folder, u"yeni.txt"_qs, "yeni", ReplaceRule::nothing()), SaveFile::Placed::Done);
    QCOMPARE(daclOf(base.filePath(u"yeni.txt"_qs)), ordinary);
}

// Runs without a GUI application: the disk layer needs no window, so unlike the dialog and desktop
// tests this one needs no display.
QTEST_GUILESS_MAIN(TestWindowsLocalDisk)
#include "tst_windows_local_disk.moc"
