/*
 * Checks how a name from the store becomes a local download path, how such a path is written for
 * the user and how a long name is shortened. Each _data function supplies the rows for the test
 * named like it without the suffix. The file name rules are passed in as a value, so the posix and
 * the Windows cases both run on whatever system executes the tests. In the target rows a null
 * string stands for a refused name.
 */
#include "download_target.h"
#include "visible_name.h"

#include <QDir>
#include <QtTest>

// Lets the enum travel through the test data table, which stores its columns by meta type.
Q_DECLARE_METATYPE(FileNameRules)

namespace {
bool containsHiddenCharacter(const QString &text)
{
    return names::containsHiddenCharacter(text.toStdString());
}
} // namespace

class TestDownloadTarget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void target_data();
    void target();
    void intoFolder_data();
    void intoFolder();
    void shownPath_data();
    void shownPath();
    void shortenedName_data();
    void shortenedName();
};

void TestDownloadTarget::target_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FileNameRules>("rules");
    QTest::addColumn<QString>("target"); // null: refused

    const auto posix = FileNameRules::Posix;
    const auto windows = FileNameRules::Windows;
    // These rows must come out the same under both rule sets. The system's name in the tag keeps
    // the two runs apart in the output.
    for (const FileNameRules rules : {posix, windows}) {
        const char *system = rules == posix ? "posix" : "windows";
        QTest::addRow("%s: plain", system) << u"rapor.pdf"_qs << rules << u"/in/rapor.pdf"_qs;
        QTest::addRow("%s: non-ascii", system) << u"şarkı ö.mp3"_qs << rules << u"/in/şarkı ö.mp3"_qs;
        QTest::addRow("%s: after last slash", system) << u"Belgeler/2024/a.txt"_qs << rules << u"/in/a.txt"_qs;
        // Both kinds of slash cut the name under both rule sets, even though a backslash is an
        // ordinary letter in a posix file name. The last one here is the backslash before d.txt.
        QTest::addRow("%s: after last backslash", system) << u"a\\b/c\\d.txt"_qs << rules << u"/in/d.txt"_qs;
        QTest::addRow("%s: traversal reduced", system) << u"../../etc/passwd"_qs << rules << u"/in/passwd"_qs;
        // The check is made on what the cut leaves: "..", then "." from "x/.", then nothing from
        // "x/". None of them can name a file.
        QTest::addRow("%s: dot-dot", system) << u".."_qs << rules << QString();
        QTest::addRow("%s: dot after slash", system) << u"x/."_qs << rules << QString();
        QTest::addRow("%s: ends in slash", system) << u"x/"_qs << rules << QString();
        QTest::addRow("%s: empty", system) << QString() << rules << QString();
        // The literal carries its length, so the NUL does not end it and the string has three
        // characters: a, NUL, b.
        QTest::addRow("%s: NUL", system) << QStringLiteral("a\0b").left(3) << rules << QString();
        QTest::addRow("%s: hidden file is fine", system) << u".bashrc"_qs << rules << u"/in/.bashrc"_qs;
        // Names that look like something else are refused, wherever the character stands.
        QTest::addRow("%s: C1 control", system) << u"Rapor.pdf\u009C"_qs << rules << QString();
        // The part after the last slash is plain, but the name shown was not this file.
        QTest::addRow("%s: C1 control before a slash", system) << u"Rapor.pdf\u009C/x/.bashrc"_qs << rules << QString();
        // Cutting first would leave a harmless b.txt, so this row fails unless the whole name is
        // checked before the cut.
        QTest::addRow("%s: isolate before a backslash", system) << u"a\u2066\\b.txt"_qs << rules << QString();
        // The override draws what follows it from right to left: "fdp.exe" looks like "exe.pdf",
        // and a program passes for a document.
        QTest::addRow("%s: right-to-left override", system) << u"invoice\u202Efdp.exe"_qs << rules << QString();
        QTest::addRow("%s: zero-width space", system) << u"do\u200Bcs"_qs << rules << QString();
        QTest::addRow("%s: byte order mark", system) << u"\uFEFFa.txt"_qs << rules << QString();
        QTest::addRow("%s: isolate", system) << u"a\u2067b"_qs << rules << QString();
        QTest::addRow("%s: escape", system) << u"a\u001B[31m"_qs << rules << QString();
        QTest::addRow("%s: DEL", system) << u"a\u007F"_qs << rules << QString();
        // Half of a surrogate pair is no character. The emoji in the next row is a complete pair
        // and has to pass, so the halves cannot be judged one by one.
        QTest::addRow("%s: lone surrogate", system) << QString(QChar(0xD800)) << rules << QString();
        QTest::addRow("%s: joiner-free emoji is fine", system) << u"😀.txt"_qs << rules << u"/in/😀.txt"_qs;
    }
    // The posix limit counts UTF-8 bytes, not letters: 255 pass and 256 do not, and 128 times the
    // two-byte ö is 256 as well.
    QTest::addRow("posix: 255 bytes") << QString(255, u'a') << posix << u"/in/"_qs + QString(255, u'a');
    QTest::addRow("posix: 256 bytes") << QString(256, u'a') << posix << QString();
    QTest::addRow("posix: 128 two-byte letters") << QString(128, u'ö') << posix << QString();
    // The same characters are refused under the Windows rules in the list below.
    QTest::addRow("posix: colon and star are fine") << u"a:b*c?.txt"_qs << posix << u"/in/a:b*c?.txt"_qs;
    QTest::addRow("posix: CON is a file") << u"CON"_qs << posix << u"/in/CON"_qs;

    // The list covers forbidden characters, a control character, device names, a dot or space at
    // the end, and length. Device names count in any letter case and with any extension, judged by
    // the part before the first dot without trailing spaces: "nul.tar.gz" is nul and "CON .txt" is
    // CON. The superscript digits ¹ and ³ count like ordinary ones.
    for (const QString &bad : {u"a<b"_qs, u"a>b"_qs, u"a:b"_qs, u"a\"b"_qs, u"a|b"_qs, u"a?b"_qs, u"a*b"_qs,
             u"tab\there"_qs, u"CON"_qs, u"con"_qs, u"NUL.txt"_qs, u"nul.tar.gz"_qs, u"COM1"_qs, u"com9.log"_qs,
             u"LPT1"_qs, u"Lpt5.txt"_qs, u"AUX"_qs, u"PRN.doc"_qs, u"COM0"_qs, u"name."_qs, u"name "_qs, u"CON .txt"_qs,
             u"CONIN$"_qs, u"conout$.txt"_qs, u"COM¹"_qs, u"lpt³.txt"_qs, u"LPT0"_qs, QString(256, u'a')}) {
        // The tag takes only the first 12 characters, which keeps the 256-letter name out of the
        // test's output.
        QTest::addRow("windows refuses %s", qPrintable(bad.left(12))) << bad << windows << QString();
    }
    // Only the whole part before the dot is compared with the device names, so a longer word that
    // starts with CON passes, as does COM with two digits.
    QTest::addRow("windows: CONSOLE is fine") << u"CONSOLE.txt"_qs << windows << u"/in/CONSOLE.txt"_qs;
    QTest::addRow("windows: COM10 is fine") << u"COM10"_qs << windows << u"/in/COM10"_qs;
    // Windows counts UTF-16 units: 255 ö pass here although they take 510 bytes in UTF-8, twice
    // what posix allows.
    QTest::addRow("windows: 255 letters") << QString(255, u'ö') << windows << u"/in/"_qs + QString(255, u'ö');
    QTest::addRow("windows: COM⁴ is fine") << u"COM⁴"_qs << windows << u"/in/COM⁴"_qs;
    // A dot or a space is refused only at the very end of the name.
    QTest::addRow("windows: inner dot and space") << u"a. b.txt"_qs << windows << u"/in/a. b.txt"_qs;
}

void TestDownloadTarget::target()
{
    QFETCH(QString, name);
    QFETCH(FileNameRules, rules);
    QFETCH(QString, target);
    const std::optional<QString> built = downloadTargetPath(u"/in"_qs, name, rules);
    // Acceptance is compared first, so a refused name and a wrong path fail at different checks.
    QCOMPARE(built.has_value(), !target.isNull());
    if (built)
        QCOMPARE(*built, target);
}

void TestDownloadTarget::intoFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<FileNameRules>("rules");
    QTest::addColumn<QString>("target");
    const auto posix = FileNameRules::Posix;
    const auto windows = FileNameRules::Windows;
    QTest::addRow("posix: folder") << u"/home/ayşe/İndirilenler"_qs << posix << u"/home/ayşe/İndirilenler/a.txt"_qs;
    // A folder that already ends in a separator gets no second one: "/" gives "/a.txt", not
    // "//a.txt".
    QTest::addRow("posix: root") << u"/"_qs << posix << u"/a.txt"_qs;
    // On posix the final backslash belongs to the folder's name, so a slash still has to follow
    // it.
    QTest::addRow("posix: backslash is a letter") << u"/tmp/x\\"_qs << posix << u"/tmp/x\\/a.txt"_qs;
    QTest::addRow("windows: folder") << u"C:/Users/ayse/Downloads"_qs << windows << u"C:/Users/ayse/Downloads/a.txt"_qs;
    QTest::addRow("windows: drive root") << u"C:/"_qs << windows << u"C:/a.txt"_qs;
    // Under the Windows rules the backslash is a separator, so the folder keeps its own and no
    // slash is added.
    QTest::addRow("windows: drive root, native") << u"D:\\"_qs << windows << u"D:\\a.txt"_qs;
    QTest::addRow("windows: network share") << u"//sunucu/paylaşım"_qs << windows << u"//sunucu/paylaşım/a.txt"_qs;
}

void TestDownloadTarget::intoFolder()
{
    QFETCH(QString, folder);
    QFETCH(FileNameRules, rules);
    QFETCH(QString, target);
    QCOMPARE(downloadTargetPath(folder, u"a.txt"_qs, rules), std::optional<QString>(target));
}

void TestDownloadTarget::shownPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<FileNameRules>("rules");
    QTest::addColumn<QString>("shown");
    const auto posix = FileNameRules::Posix;
    const auto windows = FileNameRules::Windows;
    QTest::addRow("posix: as it is") << u"/home/ayşe/İndirilenler/a.txt"_qs << posix
                                     << u"/home/ayşe/İndirilenler/a.txt"_qs;
    QTest::addRow("posix: backslash kept") << u"/tmp/a\\b/c.txt"_qs << posix << u"/tmp/a\\b/c.txt"_qs;
    QTest::addRow("windows: native separators")
        << u"C:/Users/ayse/Downloads/a.txt"_qs << windows << u"C:\\Users\\ayse\\Downloads\\a.txt"_qs;
    QTest::addRow("windows: drive root") << u"C:/a.txt"_qs << windows << u"C:\\a.txt"_qs;
    QTest::addRow("hidden character in a folder name")
        << u"/tmp/x\u202Eyz/a.txt"_qs << posix << u"/tmp/x⟨U+202E⟩yz/a.txt"_qs;
}

void TestDownloadTarget::shownPath()
{
    QFETCH(QString, path);
    QFETCH(FileNameRules, rules);
    QFETCH(QString, shown);
    // The explicit rules give the same text on every platform. The second check uses the running
    // platform's own rules and leaves out paths with hidden characters, because Qt's conversion
    // changes separators only and does not write such characters out.
    QCOMPARE(shownLocalPath(path, rules), shown);
    // The native rules give what Qt gives for this platform.
    if (!containsHiddenCharacter(path))
        QCOMPARE(shownLocalPath(path), QDir::toNativeSeparators(path));
}

void TestDownloadTarget::shortenedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortened"); // at most 10 characters
    QTest::addRow("short enough") << u"rapor.pdf"_qs << u"rapor.pdf"_qs;
    QTest::addRow("exactly the length") << u"0123456789"_qs << u"0123456789"_qs;
    // Ten characters are split into the first 4, the ellipsis and the last 5: "Rapo", "…",
    // "ashrc". The real ending stays visible however much padding stands before it.
    QTest::addRow("middle left out") << u"Rapor.pdf     /.bashrc"_qs << u"Rapo…ashrc"_qs;
    // Each emoji is two units. The first 4 units would be "abc" and half an emoji, the last 5 the
    // other half and "hijk"; both halves are dropped, so the result has 8 characters.
    QTest::addRow("no half emoji on either side") << u"abc😀defg😀hijk"_qs << u"abc…hijk"_qs;
    // The raw name has only 5 characters, but written out it is "ab⟨U+202E⟩cd" with 12, and that
    // is the text measured and cut.
    QTest::addRow("hidden characters written out first") << u"ab\u202Ecd"_qs << u"ab⟨U…2E⟩cd"_qs;
}

// A name in a sentence keeps its start and its end.
void TestDownloadTarget::shortenedName()
{
    QFETCH(QString, name);
    QFETCH(QString, shortened);
    // The leading :: is needed because the test method of the same name hides the free function.
    QCOMPARE(::shortenedName(name, 10), shortened);
}

// Nothing here opens a window, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestDownloadTarget)
#include "tst_download_target.moc"
