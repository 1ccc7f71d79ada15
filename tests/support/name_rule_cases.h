/*
 * Lists sample file names with the verdict expected under two sets of rules, Windows' and POSIX's,
 * and derives a third verdict that needs both. The names are raw bytes, because several rows turn
 * on encoding, hidden characters or length in bytes. Names at the length limits are built from a
 * repeated piece, which lets the byte count and the UTF-16 count pass 255 separately. The array is
 * inline, so sources that include it share one copy.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

/// The one name rule as a table that the client's tests (names::nameProblem)
/// and the store's tests (the names it gives) both run through. UTF-8 bytes.
struct NameRuleCase {
    // Tells the row apart in words, since the name itself may hold bytes that don't show, such as
    // a zero-width space.
    const char *label;
    // A plain literal converts only up to its first NUL byte. A \x escape takes in every hex digit
    // that follows: "x\x01y" holds three bytes, but "a\x01b" would hold two, as \x01b reads as
    // 0x1B.
    std::string name;
    // Length counts in UTF-16 units here. The rows with true here and false for POSIX differ by
    // length alone: 255 times "ş" is 255 units but 510 bytes.
    bool windows; ///< a plain name under Windows' rules
    // Length counts in bytes here, 255 at most. The column is stricter than a POSIX file system,
    // which bars just the slash and NUL: invalid UTF-8 and hidden characters are false too, while
    // "a:b" and "x." pass.
    bool posix; ///< a plain name under POSIX rules

    /// What the store takes as a new name: Windows' rules for its clients,
    /// POSIX ones for its own disk.
    bool store() const { return windows && posix; }
};

// Joins `times` copies of the piece; zero or less gives an empty string. The size grows by the
// piece's bytes, not its characters: "😀" 128 times is 512 bytes and 256 UTF-16 units, one unit too
// long for Windows.
inline std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The element type and count are deduced from the rows, so each row spells out NameRuleCase and a
// new one needs no size change. The two flags are positional, Windows first, and swapping them
// still compiles. The device rows expect a match on the part before the first dot, without outer
// spaces or regard to case: "aux .txt" leaves "aux", a device, while "a.CON" leaves "a" and
// passes.
inline const std::array nameRuleCases{
    NameRuleCase{"plain", "report.pdf", true, true},
    NameRuleCase{"Turkish letters and a space", "Yeni Klasör şarkı.mp3", true, true},
    NameRuleCase{"leading space and dot", " .profile", true, true},
    NameRuleCase{"empty", "", false, false},
    NameRuleCase{"dot", ".", false, false},
    NameRuleCase{"dot dot", "..", false, false},
    NameRuleCase{"slash", "a/b", false, false},
    NameRuleCase{"not UTF-8", "a\xFF", false, false},
    NameRuleCase{"backslash", "a\\b", false, true},
    NameRuleCase{"colon", "a:b", false, true},
    NameRuleCase{"question mark", "a?b", false, true},
    NameRuleCase{"bar", "a|b", false, true},
    NameRuleCase{"star", "a*b", false, true},
    NameRuleCase{"angle brackets", "<a>", false, true},
    NameRuleCase{"double quote", "say \"hi\"", false, true},
    NameRuleCase{"device CON", "CON", false, true},
    NameRuleCase{"device with extension", "NUL.txt", false, true},
    NameRuleCase{"device lower case", "com1.log", false, true},
    NameRuleCase{"device with superscript digit", "LPT\u00B9", false, true},
    NameRuleCase{"device with a space before the dot", "aux .txt", false, true},
    NameRuleCase{"not a device: CONSOLE", "CONSOLE", true, true},
    NameRuleCase{"not a device: COM10", "COM10", true, true},
    NameRuleCase{"device PRN", "PRN", false, true},
    NameRuleCase{"device CONOUT$ lower case", "conout$", false, true},
    NameRuleCase{"device COM0", "COM0", false, true},
    NameRuleCase{"device LPT9", "LPT9", false, true},
    NameRuleCase{"device with superscript two", "COM\u00B2.txt", false, true},
    NameRuleCase{"device with superscript three", "lpt\u00B3", false, true},
    NameRuleCase{"device up to the first dot", "CON.tar.gz", false, true},
    NameRuleCase{"device after leading spaces", "  NUL", false, true},
    NameRuleCase{"not a device: COM alone", "COM", true, true},
    NameRuleCase{"not a device: inside a word", "ICON.png", true, true},
    NameRuleCase{"not a device: after the dot", "a.CON", true, true},
    NameRuleCase{"not a device: other superscript", "COM\u2074", true, true},
    NameRuleCase{"trailing dot", "x.", false, true},
    NameRuleCase{"trailing space", "x ", false, true},
    NameRuleCase{"trailing dots", "x..", false, true},
    NameRuleCase{"dot then space at the end", "x. ", false, true},
    NameRuleCase{"dots only", "...", false, true},
    NameRuleCase{"space before the extension", "x .txt", true, true},
    NameRuleCase{"255 bytes", std::string(255, 'n'), true, true},
    NameRuleCase{"256 bytes", std::string(256, 'n'), false, false},
    // 128 UTF-16 units, 256 bytes.
    NameRuleCase{"long in bytes only", repeated("ş", 128), true, false},
    // Windows counts UTF-16 units: 255 at most.
    NameRuleCase{"255 UTF-16 units", repeated("ş", 255), true, false},
    NameRuleCase{"256 UTF-16 units", repeated("ş", 256), false, false},
    NameRuleCase{"four-byte letters count two units", repeated("😀", 128), false, false},

    // Hidden characters: Unicode's controls, format characters, line and
    // paragraph separators and default-ignorable code points.
    NameRuleCase{"C0 control", "x\x01y", false, false},
    NameRuleCase{"tab", "x\ty", false, false},
    NameRuleCase{"DEL", "x\x7Fy", false, false},
    NameRuleCase{"C1 control", "x\u0085y", false, false},
    NameRuleCase{"right-to-left override", "gpj\u202E.exe", false, false},
    NameRuleCase{"Arabic letter mark", "a\u061Cb", false, false},
    NameRuleCase{"line separator", "a\u2028b", false, false},
    NameRuleCase{"paragraph separator", "a\u2029b", false, false},
    NameRuleCase{"soft hyphen", "pay\u00ADpal", false, false},
    NameRuleCase{"tag letter", "a\U000E0041", false, false},
    NameRuleCase{"cancel tag", "a\U000E007F", false, false},
    NameRuleCase{"invisible plus", "a\u2064b", false, false},
    NameRuleCase{"Mongolian vowel separator", "a\u180Eb", false, false},
    NameRuleCase{"combining grapheme joiner", "a\u034Fb", false, false},
    NameRuleCase{"Hangul choseong filler", "\u115F.txt", false, false},
    NameRuleCase{"Hangul jungseong filler", "\u1160.txt", false, false},
    NameRuleCase{"Hangul filler", "\u3164.txt", false, false},
    NameRuleCase{"halfwidth Hangul filler", "\uFFA0.txt", false, false},
    NameRuleCase{"interlinear annotation anchor", "a\uFFF9b", false, false},
    NameRuleCase{"interlinear annotation terminator", "a\uFFFBb", false, false},
    NameRuleCase{"zero-width space", "a\u200Bb", false, false},
    NameRuleCase{"zero-width non-joiner", "a\u200Cb", false, false},
    NameRuleCase{"BOM", "\uFEFFa", false, false},
    NameRuleCase{"unassigned default-ignorable", "a\U000E0FFFb", false, false},

    // Emoji: the joiner and the variation selectors pass only where they make one.
    NameRuleCase{"family of three joined", "👨\u200D👩\u200D👧.jpg", true, true},
    NameRuleCase{"heart with VS16", "❤\uFE0F.txt", true, true},
    NameRuleCase{"heart with VS15", "❤\uFE0E.txt", true, true},
    NameRuleCase{"skin tone then joiner", "👩🏽\u200D💻.png", true, true},
    NameRuleCase{"VS16 then joiner", "❤\uFE0F\u200D🔥", true, true},
    NameRuleCase{"keycap", "1\uFE0F\u20E3.txt", true, true},
    NameRuleCase{"joiner between letters", "a\u200Db", false, false},
    NameRuleCase{"joiner at the end", "👨\u200D", false, false},
    NameRuleCase{"joiner at the start", "\u200D👩", false, false},
    NameRuleCase{"two joiners", "👨\u200D\u200D👩", false, false},
    NameRuleCase{"VS16 after a letter", "a\uFE0F.txt", false, false},
    NameRuleCase{"VS16 twice", "❤\uFE0F\uFE0F", false, false},
    NameRuleCase{"VS16 alone", "\uFE0F", false, false},
    NameRuleCase{"digit and VS16 without keycap", "1\uFE0F.txt", false, false},
    NameRuleCase{"other variation selector after an emoji", "❤\uFE00", false, false},
    NameRuleCase{"tag sequence flag", "\U0001F3F4\U000E0067\U000E0062\U000E007F", false, false},
};
