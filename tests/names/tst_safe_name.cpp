/*
 * Checks the functions in names against tables of raw bytes: which names the Windows and POSIX
 * rules accept, how text is rewritten for display and for a console, what counts as UTF-8, and how
 * refusals are worded. The _data functions fill the rows, and the slot of the same name runs once
 * per row. Text is kept as QByteArray because many rows are not valid UTF-8 and would not survive
 * a QString. It is passed on as a view with an explicit length, which borrows the fetched array.
 */
#include "name_rule_cases.h"
#include "safe_name.h"

#include <QtTest>

#include <string>

// The name rule on the shared table (the store's tests run the same one),
// what outside text turns into when shown or printed, and the problem
// phrases the store's messages carry. How the client applies the rule to
// download targets: tst_download_target.
class TestSafeName : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sharedNameRule_data();
    void sharedNameRule();
    void visibleAndEscaped_data();
    void visibleAndEscaped();
    void utf8_data();
    void utf8();
    void problemPhrases();
};

void TestSafeName::sharedNameRule_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("posix");
    // addRow takes a printf format, so the label goes through "%s" to keep a percent sign in it as
    // plain text.
    for (const NameRuleCase &row : nameRuleCases)
        QTest::addRow("%s", row.label) << QByteArray::fromStdString(row.name) << row.windows << row.posix;
}

void TestSafeName::sharedNameRule()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, windows);
    QFETCH(bool, posix);
    const std::string_view text(name.constData(), std::size_t(name.size()));
    // On a mismatch the failure message is the rule's own reason, which is empty for a name it
    // finds nothing wrong with.
    QVERIFY2(names::isPlainName(text, names::Rules::Windows) == windows,
        names::nameProblem(text, names::Rules::Windows).c_str());
    QVERIFY2(
        names::isPlainName(text, names::Rules::Posix) == posix, names::nameProblem(text, names::Rules::Posix).c_str());
    // A name refused by both for what it holds shows what hides in it.
    if (names::isValidUtf8(text) && names::containsHiddenCharacter(text))
        QVERIFY(names::visibleText(text) != text);
}

void TestSafeName::visibleAndEscaped_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("visible");
    QTest::addColumn<QByteArray>("console");

    QTest::addRow("plain Turkish") << QByteArray("Müzik/şarkı.mp3") << QByteArray("Müzik/şarkı.mp3")
                                   << QByteArray("Müzik/şarkı.mp3");
    // C2 9C is valid UTF-8 for a control character: (0x02 << 6) | 0x1C = 0x9C. It is therefore
    // marked as one code point, not as two bytes.
    QTest::addRow("C1 hides a path") << QByteArray("Rapor.pdf\xC2\x9C/x/.bashrc")
                                     << QByteArray("Rapor.pdf⟨U+009C⟩/x/.bashrc")
                                     << QByteArray("Rapor.pdf\\u{009C}/x/.bashrc");
    // The literal is split because a hex escape takes as many hex digits as follow; joined, \xAE
    // would swallow the "fd" of "fdp".
    QTest::addRow("right-to-left override")
        << QByteArray("invoice\xE2\x80\xAE"
                      "fdp.exe")
        << QByteArray("invoice⟨U+202E⟩fdp.exe") << QByteArray("invoice\\u{202E}fdp.exe");
    QTest::addRow("zero-width space") << QByteArray("do\xE2\x80\x8B"
                                                    "cs")
                                      << QByteArray("do⟨U+200B⟩cs") << QByteArray("do\\u{200B}cs");
    QTest::addRow("terminal escape") << QByteArray("a\x1B]0;owned\x07") << QByteArray("a⟨U+001B⟩]0;owned⟨U+0007⟩")
                                     << QByteArray("a\\x1B]0;owned\\x07");
    QTest::addRow("line break and DEL") << QByteArray("a\r\nb\x7F") << QByteArray("a⟨U+000D⟩⟨U+000A⟩b⟨U+007F⟩")
                                        << QByteArray("a\\x0D\\x0Ab\\x7F");
    QTest::addRow("invalid bytes") << QByteArray("a\xFF\xC3") << QByteArray("a⟨0xFF⟩⟨0xC3⟩")
                                   << QByteArray("a\\xFF\\xC3");
    // Decoded loosely, C0 AF gives 0x2F, a slash. As an overlong form it is invalid, so both bytes
    // are marked separately and no slash appears.
    QTest::addRow("overlong slash") << QByteArray("\xC0\xAF") << QByteArray("⟨0xC0⟩⟨0xAF⟩") << QByteArray("\\xC0\\xAF");
    QTest::addRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("⟨0xED⟩⟨0xA0⟩⟨0x80⟩")
                                       << QByteArray("\\xED\\xA0\\x80");
    QTest::addRow("BOM and word joiner") << QByteArray("\xEF\xBB\xBF"
                                                       "a\xE2\x81\xA0")
                                         << QByteArray("⟨U+FEFF⟩a⟨U+2060⟩") << QByteArray("\\u{FEFF}a\\u{2060}");
    QTest::addRow("four-byte letter kept") << QByteArray("😀") << QByteArray("😀") << QByteArray("😀");
    QTest::addRow("line and paragraph separators")
        << QByteArray("a\u2028b\u2029") << QByteArray("a⟨U+2028⟩b⟨U+2029⟩") << QByteArray("a\\u{2028}b\\u{2029}");
    QTest::addRow("soft hyphen and Hangul filler")
        << QByteArray("pay\u00ADpal\u3164") << QByteArray("pay⟨U+00AD⟩pal⟨U+3164⟩")
        << QByteArray("pay\\u{00AD}pal\\u{3164}");
    // The flag emoji itself stays, while the tag characters after it are marked, with five hex
    // digits since they lie above U+FFFF.
    QTest::addRow("tag characters") << QByteArray("\U0001F3F4\U000E0067\U000E007F")
                                    << QByteArray("\U0001F3F4⟨U+E0067⟩⟨U+E007F⟩")
                                    << QByteArray("\U0001F3F4\\u{E0067}\\u{E007F}");
    QTest::addRow("emoji sequences kept")
        << QByteArray("👨\u200D👩\u200D👧 ❤\uFE0F") << QByteArray("👨\u200D👩\u200D👧 ❤\uFE0F")
        << QByteArray("👨\u200D👩\u200D👧 ❤\uFE0F");
    // The same U+200D that the row above keeps between emoji is marked here: its neighbours decide
    // whether it counts as hidden.
    QTest::addRow("joiner between letters")
        << QByteArray("a\u200Db") << QByteArray("a⟨U+200D⟩b") << QByteArray("a\\u{200D}b");
}

void TestSafeName::visibleAndEscaped()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, visible);
    QFETCH(QByteArray, console);
    const std::string_view text(input.constData(), std::size_t(input.size()));
    QCOMPARE(QByteArray::fromStdString(names::visibleText(text)), visible);
    QCOMPARE(QByteArray::fromStdString(names::escapeForConsole(text)), console);
    // Undecodable bytes do not count as hidden characters: "a\xFF\xC3" changes when made visible,
    // yet the expected answer is false because the text is not UTF-8.
    QCOMPARE(names::containsHiddenCharacter(text), visible != input && names::isValidUtf8(text));
}

void TestSafeName::utf8_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addRow("ascii") << QByteArray("abc") << true;
    QTest::addRow("two, three and four bytes") << QByteArray("ş€😀") << true;
    // F4 8F BF BF decodes to 0x10FFFF, the highest code point; the next row's F4 90 80 80 would be
    // 0x110000, one past it.
    QTest::addRow("last code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::addRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::addRow("overlong NUL") << QByteArray("\xC0\x80") << false;
    QTest::addRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
    QTest::addRow("surrogate") << QByteArray("\xED\xBF\xBF") << false;
    QTest::addRow("cut short") << QByteArray("a\xE2\x82") << false;
    QTest::addRow("stray continuation") << QByteArray("\x80") << false;
    QTest::addRow("latin-1 byte") << QByteArray("Kl\xF6sor") << false;
    // Would decode to 0x7F, which fits in one byte, so C1 can never start a valid sequence.
    QTest::addRow("overlong two bytes") << QByteArray("\xC1\xBF") << false;
    // Would decode to 0xFFFF, which three bytes can hold; four-byte forms start at U+10000.
    QTest::addRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << false;
    QTest::addRow("lead byte past U+10FFFF") << QByteArray("\xF5\x80\x80\x80") << false;
    QTest::addRow("first surrogate") << QByteArray("\xED\xA0\x80") << false;
    // U+D7FF and U+E000, the direct neighbours of the refused range U+D800 to U+DFFF, guard
    // against a check that is one too wide.
    QTest::addRow("around the surrogates") << QByteArray("\xED\x9F\xBF\xEE\x80\x80") << true;
    QTest::addRow("bad continuation") << QByteArray("\xE2\x28\xA1") << false;
}

void TestSafeName::utf8()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(names::isValidUtf8(std::string_view(text.constData(), std::size_t(text.size()))), valid);
}

void TestSafeName::problemPhrases()
{
    using names::Rules;
    // An empty phrase means the name is accepted. The wording is compared exactly, so rephrasing a
    // message means changing this test as well.
    QCOMPARE(names::nameProblem("a.txt", Rules::Windows), std::string());
    QCOMPARE(names::nameProblem("", Rules::Posix), std::string("is empty"));
    QCOMPARE(names::nameProblem("a\xE2\x80\xAE"
                                "b",
                 Rules::Posix),
        std::string("contains a control, bidi or invisible character (U+202E)"));
    QCOMPARE(names::nameProblem("CONIN$", Rules::Windows), std::string("is a Windows device name"));
    // Device names are refused under the Windows rules alone; the same name passes for POSIX.
    QCOMPARE(names::nameProblem("CONIN$", Rules::Posix), std::string());
    QCOMPARE(names::nameProblem("a\xFF", Rules::Posix), std::string("is not UTF-8"));
}

QTEST_GUILESS_MAIN(TestSafeName)
#include "tst_safe_name.moc"
