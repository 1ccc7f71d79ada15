/*
 * Builds the JSON answers and accounts for the memory that big ones hold. Each AnswerHold draws on
 * a shared AnswerBudget through take() and give(), which connections may call at the same time.
 */
#include "store_answer.h"

#include "store_paths.h"

namespace store {

bool AnswerBudget::take(std::size_t bytes, std::size_t own)
{
    std::size_t held = _held.load();
    while (true) {
        // held == own means nobody else holds any. With a limit of 100 and own 30, taking 200
        // succeeds at held 30 but fails at held 50.
        if (held != own && held + bytes > _limit)
            return false;
        // On failure this reloads `held`, so the limit is tested again with the new total.
        if (_held.compare_exchange_weak(held, held + bytes))
            return true;
    }
}

bool AnswerHold::hold(std::size_t bytes)
{
    if (bytes <= _bytes) {
        _budget->give(_bytes - bytes);
        _bytes = bytes;
        return true;
    }
    // Only the difference is taken: growing from 30 to 50 asks for 20.
    if (!_budget->take(bytes - _bytes, _bytes))
        return false;
    _bytes = bytes;
    return true;
}

Answer successAnswer()
{
    return {200, R"({"status":"success"})", {}};
}

Answer errorAnswer(int status, std::string_view message)
{
    std::string json = R"({"status":"error","message":)";
    appendJsonString(json, message);
    json += '}';
    return {status, std::move(json), {}};
}

void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Messages may quote input; whatever it held, the document stays UTF-8.
    const bool validUtf8 = isValidUtf8(text);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else if (byte >= 0x80 && !validUtf8) {
            // One invalid sequence anywhere turns every non-ASCII byte of the text into its own
            // '?'.
            out += '?';
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace store
