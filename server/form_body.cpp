/*
 * Splits a urlencoded body into name and value pairs and decodes them, refusing the whole body at
 * the first malformed pair. The split on & and = comes before decoding, so %26 and %3D end up as
 * plain data. Repeated names are kept: value() takes the first, and repeatedName() lets a caller
 * notice them.
 */
#include "form_body.h"

#include <algorithm>
#include <unordered_set>

namespace store {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: in "a%2" the % is at 1, and 1 + 2 reaches the
            // size 3, so it is refused. "%2F" passes and gives 2 * 16 + 15 = 47, a slash.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<FormBody> FormBody::decode(std::string_view body)
{
    FormBody form;
    // No bytes means no fields; the loop would see an empty pair and refuse it.
    if (body.empty())
        return form;
    std::size_t start = 0;
    // The <= makes a trailing & count as an empty pair: "a=1&" has size 4, so start 4 enters once
    // more and is refused. For "a=1" start becomes 4, past size 3, and the loop ends.
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string_view pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        auto name = percentDecode(pair.substr(0, equals));
        auto value = percentDecode(pair.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        form._fields.emplace_back(std::move(*name), std::move(*value));
        start = end + 1;
    }
    return form;
}

std::optional<std::string> FormBody::value(std::string_view name) const
{
    for (const auto &[fieldName, fieldValue] : _fields) {
        if (fieldName == name)
            return fieldValue;
    }
    return std::nullopt;
}

std::string FormBody::repeatedName() const
{
    // The views point into _fields, which doesn't change here. Names are compared decoded, so "a"
    // and "%61" count as the same.
    std::unordered_set<std::string_view> seen;
    for (const auto &field : _fields) {
        if (!seen.insert(field.first).second)
            return field.first;
    }
    return {};
}

} // namespace store
