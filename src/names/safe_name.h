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

/// Characters that make a text look like another: C0 controls, DEL, C1
/// controls, bidi controls (U+200E/F, U+202A-202E, U+2066-2069) and
/// invisible format characters (U+200B-200D, U+2060, U+FEFF).
bool isHiddenCharacter(char32_t c);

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
