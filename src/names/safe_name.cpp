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
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};

Step decodeAt(std::string_view text, std::size_t i)
{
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
        return {lead, 1, false};
    }
    if (i + length > text.size())
        return {lead, 1, false};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return {lead, 1, false};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {lead, 1, false};
    return {codePoint, length, true};
}

template <typename Visit> void forEachStep(std::string_view text, Visit visit)
{
    for (std::size_t i = 0; i < text.size();) {
        const Step step = decodeAt(text, i);
        visit(text.substr(i, step.length), step);
        i += step.length;
    }
}

std::string hex(char32_t value, int digits)
{
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%0*X", digits, static_cast<unsigned>(value));
    return buffer.data();
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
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
    const std::string stem = asciiUpper(trimSpaces(name.substr(0, name.find('.'))));
    static constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(devices.begin(), devices.end(), stem) != devices.end())
        return true;
    const std::string_view prefix = std::string_view(stem).substr(0, 3);
    if (prefix != "COM" && prefix != "LPT")
        return false;
    const std::string_view digit = std::string_view(stem).substr(3);
    // COM0/LPT0 and the superscript digits ¹ ² ³ are devices too.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\u00B9" || digit == "\u00B2"
        || digit == "\u00B3";
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    forEachStep(utf8, [&](std::string_view, const Step &step) { units += step.codePoint > 0xFFFF ? 2 : 1; });
    return units;
}

} // namespace

bool isHiddenCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

bool isValidUtf8(std::string_view text)
{
    bool valid = true;
    forEachStep(text, [&](std::string_view, const Step &step) { valid = valid && step.valid; });
    return valid;
}

bool containsHiddenCharacter(std::string_view utf8)
{
    bool hidden = false;
    forEachStep(utf8, [&](std::string_view, const Step &step) {
        hidden = hidden || (step.valid && isHiddenCharacter(step.codePoint));
    });
    return hidden;
}

std::string nameProblem(std::string_view name, Rules rules)
{
    if (name.empty())
        return "is empty";
    if (name == "." || name == "..")
        return "is . or ..";
    if (!isValidUtf8(name))
        return "is not UTF-8";
    if (name.find('/') != std::string_view::npos)
        return "contains /";
    std::string hidden;
    forEachStep(name, [&](std::string_view, const Step &step) {
        if (hidden.empty() && isHiddenCharacter(step.codePoint))
            hidden = "contains a control, bidi or invisible character (U+" + hex(step.codePoint, 4) + ")";
    });
    if (!hidden.empty())
        return hidden;
    if (rules == Rules::Posix)
        return name.size() > 255 ? "is longer than 255 bytes" : "";

    if (utf16Length(name) > 255)
        return "is longer than 255 characters";
    if (name.find_first_of("<>:\"|?*\\") != std::string_view::npos)
        return "contains one of < > : \" | ? * \\";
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
    forEachStep(utf8, [&](std::string_view bytes, const Step &step) {
        if (!step.valid)
            out += "\u27E80x" + hex(step.codePoint, 2) + "\u27E9";
        else if (isHiddenCharacter(step.codePoint))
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
    forEachStep(bytes, [&](std::string_view piece, const Step &step) {
        if (!step.valid || (isHiddenCharacter(step.codePoint) && step.codePoint < 0x80))
            out += "\\x" + hex(step.codePoint, 2);
        else if (isHiddenCharacter(step.codePoint))
            out += "\\u{" + hex(step.codePoint, 4) + "}";
        else
            out += piece;
    });
    return out;
}

} // namespace names
