#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

/// The fields of an application/x-www-form-urlencoded body, decoded ("+" is a
/// space, %XX a byte), in the order they came.
class FormBody
{
public:
    /// No value when the body is malformed: a pair without "=", an empty pair,
    /// or a "%" not followed by two hex digits.
    static std::optional<FormBody> decode(std::string_view body);

    /// The value of field `name`; no value when it is missing.
    std::optional<std::string> value(std::string_view name) const;

    /// The first field name that appears more than once; empty when none does.
    std::string repeatedName() const;

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};

} // namespace store
