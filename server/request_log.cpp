#include "request_log.h"

#include "safe_name.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace store {

namespace {

std::string utcTime(std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
        utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(millis));
    return text;
}

// Each field keeps at most this many bytes of what came, then says how long it was.
constexpr std::size_t fieldBytes = 256;

// The first `fieldBytes` of `text`, not cutting a UTF-8 sequence in two.
std::string_view head(std::string_view text)
{
    if (text.size() <= fieldBytes)
        return text;
    std::size_t end = fieldBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Actions and paths come from outside: the line stays one line and short,
// and no control, bidi or invisible character reaches the terminal that
// shows it.
std::string escaped(const std::string &text, bool escapeSpace)
{
    std::string quoted;
    for (const char c : head(text)) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (escapeSpace && c == ' ')
            quoted += "\\x20";
        else
            quoted += c;
    }
    std::string line = names::escapeForConsole(quoted);
    if (text.size() > fieldBytes)
        line += "\u2026(" + std::to_string(text.size()) + " bytes)";
    return line;
}

} // namespace

std::string formatLogLine(const RequestRecord &request, int status, std::uint64_t responseBodyBytes,
    std::chrono::system_clock::time_point now)
{
    std::string line = utcTime(now);
    line += ' ';
    line += request.action.empty() ? "-" : escaped(request.action, true);
    line += ' ';
    line += request.hasPath ? '"' + escaped(request.storePath, false) + '"' : "-";
    line += ' ' + std::to_string(status);
    line += " in=" + std::to_string(request.bytesIn);
    line += " out=" + std::to_string(request.bytesOut + responseBodyBytes);
    line += ' ';
    if (request.started) {
        const auto elapsed = std::chrono::steady_clock::now() - request.start;
        line += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + "ms";
    } else {
        line += "-";
    }
    return line;
}

} // namespace store
