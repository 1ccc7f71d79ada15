/*
 * Walks UTF-8 text one code point at a time, to judge entry names and to make outside text
 * readable. decodeAt yields one step, and forEachMarked adds whether that character is hidden
 * among its neighbours; the hidden character checks and both escaping functions run on that walk.
 * nameProblem tests in a fixed order, emptiness and encoding first, because its later tests count
 * on a non-empty name in valid UTF-8. Nothing is kept between calls; the only shared data are
 * constant tables.
 */
#include "safe_name.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace names {

namespace {

/// One step through UTF-8: a code point and its length, or an invalid byte
/// (length 1, `valid` false).
struct Step {
    // For an invalid step this holds the raw byte, which the escaping functions print in hex.
    char32_t codePoint = 0;
    std::size_t length = 1;
    // False by default, so forEachMarked can use Step{} for "nothing follows" at the end of the
    // text.
    bool valid = false;
};

// Needs i < text.size(). A broken sequence costs one byte, not its announced length, so the walk
// picks up again at the very next byte.
Step decodeAt(std::string_view text, std::size_t i)
{
    // Plain char may be signed: without the cast, bytes from 0x80 up could turn negative and pass
    // for ASCII.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length;
    char32_t codePoint;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF), or 0xF8 and above.
        return {lead, 1, false};
    }
    if (i + length > text.size())
        return {lead, 1, false};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return {lead, 1, false};
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 << 6 | 0x29
        // gives U+00E9.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The minimum refuses overlong forms: C0 AF would decode to 0x2F, a second spelling of "/",
    // but lies below 0x80.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {lead, 1, false};
    return {codePoint, length, true};
}

template <typename Visit> void forEachStep(std::string_view text, Visit visit)
{
    // Ends because a step is at least one byte long, invalid ones included.
    for (std::size_t i = 0; i < text.size();) {
        const Step step = decodeAt(text, i);
        visit(text.substr(i, step.length), step);
        i += step.length;
    }
}

// `digits` is a minimum width padded with zeros: with 4, 0xAD gives "00AD" and 0x1F600 gives
// "1F600".
std::string hex(char32_t value, int digits)
{
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%0*X", digits, static_cast<unsigned>(value));
    return buffer.data();
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    // ASCII only and independent of the locale, so the bytes of longer UTF-8 sequences stay as
    // they are.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    return out;
}

std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Names Windows opens as devices, with any extension ("NUL.txt", "CON .txt").
bool isWindowsDeviceName(std::string_view name)
{
    // Without a dot, find returns npos and substr takes the whole name. The stem must stay a named
    // string, as the views below point into it.
    const std::string stem = asciiUpper(trimSpaces(name.substr(0, name.find('.'))));
    static constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(devices.begin(), devices.end(), stem) != devices.end())
        return true;
    const std::string_view prefix = std::string_view(stem).substr(0, 3);
    if (prefix != "COM" && prefix != "LPT")
        return false;
    // substr(3) throws on a shorter string; the prefix match above has already proved three
    // characters.
    const std::string_view digit = std::string_view(stem).substr(3);
    // COM0/LPT0 and the superscript digits ¹ ² ³ are devices too.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\u00B9" || digit == "\u00B2"
        || digit == "\u00B3";
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    // Code points above U+FFFF take a surrogate pair: 128 times U+1F600 is 256 units, one over the
    // limit in nameProblem.
    forEachStep(utf8, [&](std::string_view, const Step &step) { units += step.codePoint > 0xFFFF ? 2 : 1; });
    return units;
}

struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "unicode_tables.inc"

// The ranges must be sorted and must not overlap, with both ends inclusive: the search looks at a
// single candidate.
template <std::size_t N> bool inRanges(const CodeRange (&ranges)[N], char32_t c)
{
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
        [](char32_t value, const CodeRange &range) { return value < range.first; });
    // `after` is the first range starting beyond c, so only the one before it can hold c; at begin
    // there is none.
    return after != std::begin(ranges) && c <= std::prev(after)->last;
}

bool isPictographic(char32_t c)
{
    return inRanges(pictographicRanges, c);
}

bool isSkinTone(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// Emoji need three default-ignorable characters to be what they are: a
// variation selector (VS15 U+FE0E text, VS16 U+FE0F emoji) right after a
// pictograph, or in a keycap ("1️⃣": digit, VS16, U+20E3), and a zero width
// joiner between two pictographs ("👨‍👩‍👧", "👩🏽‍💻", "❤️‍🔥"). There they change
// how the emoji looks, so the name looks like what it is; anywhere else they
// show nothing and stay hidden.
bool isEmojiPart(char32_t c, char32_t before, char32_t beforeThat, char32_t next)
{
    if (c == 0xFE0E || c == 0xFE0F) {
        const bool keycapBase = (before >= '0' && before <= '9') || before == '#' || before == '*';
        return isPictographic(before) || (keycapBase && next == 0x20E3);
    }
    if (c == 0x200D) {
        // A joiner may follow a pictograph's modifier: in woman, skin tone, joiner, laptop the
        // base is the woman, two steps back.
        const char32_t base = before == 0xFE0F || isSkinTone(before) ? beforeThat : before;
        return isPictographic(base) && isPictographic(next);
    }
    return false;
}

// Each step of `text` with whether it is a hidden character where it stands.
template <typename Visit> void forEachMarked(std::string_view text, Visit visit)
{
    char32_t before = 0;
    char32_t beforeThat = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Step step = decodeAt(text, i);
        bool hidden = step.valid && isHiddenCharacter(step.codePoint);
        if (hidden) {
            // The look ahead is decoded only for characters in the hidden table, so ordinary text
            // is decoded once.
            const Step next = i + step.length < text.size() ? decodeAt(text, i + step.length) : Step{};
            hidden = !isEmojiPart(step.codePoint, before, beforeThat, next.valid ? next.codePoint : 0);
        }
        visit(text.substr(i, step.length), step, hidden);
        beforeThat = before;
        // An invalid byte counts as 0, so an emoji sequence is not recognised across it.
        before = step.valid ? step.codePoint : 0;
        i += step.length;
    }
}

} // namespace

bool isHiddenCharacter(char32_t c)
{
    return inRanges(hiddenRanges, c);
}

bool isValidUtf8(std::string_view text)
{
    // Run over whole answer bodies, so a loop of its own: three times as fast
    // as stepping with decodeAt.
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::ptrdiff_t length = 0;
        char32_t minimum = 0;
        char32_t codePoint = 0;
        // Starting at C2 leaves out C0 and C1, which could only begin overlong forms.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, minimum = 0x80, codePoint = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, minimum = 0x800, codePoint = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, minimum = 0x10000, codePoint = c & 0x07;
        } else {
            return false; // a continuation byte, an overlong C0/C1 or a lead byte past U+10FFFF
        }
        // Compares the bytes left, so no pointer past the end is ever formed.
        if (end - p < length)
            return false;
        for (std::ptrdiff_t k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[k] & 0x3F);
        }
        // The lead byte alone doesn't settle these: E0 80 AF gives 0x2F (overlong), ED A0 80 gives
        // 0xD800 (surrogate) and F4 90 80 80 gives 0x110000.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

bool containsHiddenCharacter(std::string_view utf8)
{
    bool hidden = false;
    // The visitor can't stop the walk, so a hit is carried along to the end.
    forEachMarked(utf8, [&](std::string_view, const Step &, bool isHidden) { hidden = hidden || isHidden; });
    return hidden;
}

namespace {

// What no file system takes as one entry name.
std::string basicProblem(std::string_view name)
{
    if (name.empty())
        return "is empty";
    if (name == "." || name == "..")
        return "is . or ..";
    if (!isValidUtf8(name))
        return "is not UTF-8";
    if (name.find('/') != std::string_view::npos)
        return "contains /";
    if (name.find('\0') != std::string_view::npos)
        return "contains a NUL byte";
    return {};
}

} // namespace

std::string entryNameProblem(std::string_view name)
{
    if (std::string problem = basicProblem(name); !problem.empty())
        return problem;
    return name.size() > 255 ? "is longer than 255 bytes" : "";
}

std::string nameProblem(std::string_view name, Rules rules)
{
    if (std::string problem = basicProblem(name); !problem.empty())
        return problem;
    std::string hidden;
    forEachMarked(name, [&](std::string_view, const Step &step, bool isHidden) {
        // Only the first hidden character is reported.
        if (hidden.empty() && isHidden)
            hidden = "contains a control, bidi or invisible character (U+" + hex(step.codePoint, 4) + ")";
    });
    if (!hidden.empty())
        return hidden;
    // Bytes count here: 128 times "é" is 256 bytes and refused, yet only 128 units under the
    // Windows rules.
    if (rules == Rules::Posix)
        return name.size() > 255 ? "is longer than 255 bytes" : "";

    // Windows counts UTF-16 units, not bytes.
    if (utf16Length(name) > 255)
        return "is longer than 255 characters";
    if (name.find_first_of("<>:\"|?*\\") != std::string_view::npos)
        return "contains one of < > : \" | ? * \\";
    // back() needs a non-empty name, which basicProblem has ensured.
    if (name.back() == '.' || name.back() == ' ')
        return "ends with a dot or a space";
    if (isWindowsDeviceName(name))
        return "is a Windows device name";
    return {};
}

std::string visibleText(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    forEachMarked(utf8, [&](std::string_view bytes, const Step &step, bool hidden) {
        // Tested first, because an invalid byte is never marked hidden and would otherwise be
        // copied through raw.
        if (!step.valid)
            out += "\u27E80x" + hex(step.codePoint, 2) + "\u27E9";
        else if (hidden)
            out += "\u27E8U+" + hex(step.codePoint, 4) + "\u27E9";
        else
            out += bytes;
    });
    return out;
}

std::string escapeForConsole(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    forEachMarked(bytes, [&](std::string_view piece, const Step &step, bool hidden) {
        if (!step.valid || (hidden && step.codePoint < 0x80))
            out += "\\x" + hex(step.codePoint, 2);
        else if (hidden)
            out += "\\u{" + hex(step.codePoint, 4) + "}";
        else
            out += piece;
    });
    return out;
}

} // namespace names
