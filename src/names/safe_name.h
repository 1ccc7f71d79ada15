#pragma once

#include <string>
#include <string_view>

/// The one rule for entry names that the client (download targets) and the
/// store server (new names) share, and the ways outside text is made safe to
/// show or print. Plain C++ on UTF-8 bytes, so both sides link it.
namespace names {

/// Which file system's rules a name is checked against.
enum class Rules {
    Posix, ///< not empty, "." or "..", no "/" or NUL, at most 255 bytes
    Windows, ///< also no < > : " | ? * \, no trailing dot or space, no device names
#ifdef _WIN32
    Native = Windows,
#else
    Native = Posix,
#endif
};

/// Why `name` (UTF-8) can't be one plain entry name in a folder under
/// `rules`, as a short English phrase; empty when it can. Both rule sets
/// refuse names that are not UTF-8 and hidden characters (see below): a name
/// must look like what it is.
std::string nameProblem(std::string_view name, Rules rules = Rules::Native);

inline bool isPlainName(std::string_view name, Rules rules = Rules::Native)
{
    return nameProblem(name, rules).empty();
}

/// Why `name` can't be an entry that already exists in a POSIX folder and is
/// named in UTF-8 (empty, "." or "..", "/", NUL, over 255 bytes, not UTF-8);
/// empty when it can. Hidden characters pass: for reaching entries someone
/// else made, never for making new ones.
std::string entryNameProblem(std::string_view name);

/// Characters that show nothing, or change how the text around them reads:
/// Unicode's controls (Cc), format characters (Cf, bidi controls among
/// them), line and paragraph separators (Zl, Zp) and default-ignorable code
/// points (from a table of Unicode 15.0). In a text, the variation selectors
/// and the joiner that emoji sequences need are not hidden where they make
/// an emoji (see containsHiddenCharacter).
bool isHiddenCharacter(char32_t c);

/// True when `utf8` holds a hidden character, taken where it stands: VS15
/// and VS16 (U+FE0E/F) right after a pictograph or in a keycap ("❤️",
/// "1️⃣"), and U+200D between two pictographs ("👨‍👩‍👧"), are part of the emoji
/// and pass; anywhere else they are hidden like the rest.
bool containsHiddenCharacter(std::string_view utf8);

/// `utf8` with every hidden character written as "⟨U+202E⟩" and every byte
/// that is not part of valid UTF-8 as "⟨0xFF⟩": what is shown is what is
/// there.
std::string visibleText(std::string_view utf8);

/// For console and log lines: hidden characters and invalid bytes escaped as
/// \xNN (below U+0080 and invalid bytes) or \u{NNNN}, so no outside text
/// reaches a terminal as an escape sequence. Printable UTF-8 stays as it is.
std::string escapeForConsole(std::string_view bytes);

/// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace names
