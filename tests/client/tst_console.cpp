/*
 * Passes text to writeConsoleLine while stdout is captured and compares what came out with the
 * expected text. The table function supplies pairs of input and output, and the test function runs
 * once for each pair.
 */
#include "console.h"
#include "stdout_capture.h"

#include <QtTest>

// Console lines carry text from the store: what reaches the terminal must be
// one line with no control sequence in it.
class TestConsole : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lineIsEscaped_data();
    void lineIsEscaped();
};

void TestConsole::lineIsEscaped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("written");
    QTest::addRow("turkish text unchanged") << u"İndirme hatası: şarkı ö.mp3"_qs << u"İndirme hatası: şarkı ö.mp3"_qs;
    QTest::addRow("terminal colour sequence")
        << u"Listeleme hatası: \u001B[31mkırmızı"_qs << u"Listeleme hatası: \\x1B[31mkırmızı"_qs;
    QTest::addRow("line breaks stay in one line") << u"a\r\nsahte satır"_qs << u"a\\x0D\\x0Asahte satır"_qs;
    QTest::addRow("C1 control") << u"Rapor.pdf\u009C/x"_qs << u"Rapor.pdf\\u{009C}/x"_qs;
    QTest::addRow("right-to-left override") << u"invoice\u202Efdp.exe"_qs << u"invoice\\u{202E}fdp.exe"_qs;
    QTest::addRow("zero-width space") << u"do\u200Bcs"_qs << u"do\\u{200B}cs"_qs;
    QTest::addRow("DEL and bell") << u"a\u007F\u0007"_qs << u"a\\x7F\\x07"_qs;
}

void TestConsole::lineIsEscaped()
{
    QFETCH(QString, line);
    QFETCH(QString, written);
    StdoutCapture console;
    writeConsoleLine(line);
    const QStringList lines = console.lines();
    // Comparing the whole list also fails when one call prints more than one line.
    QCOMPARE(lines, QStringList{written});
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
