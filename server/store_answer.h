#pragma once

#include <string>
#include <string_view>

namespace store {

/// What the store answers to a command: an HTTP status and a JSON document.
struct Answer {
    int status = 200;
    std::string json;

    bool succeeded() const { return status == 200; }
};

/// 200 and {"status":"success"}.
Answer successAnswer();

/// `status` and {"status":"error","message":...}.
Answer errorAnswer(int status, std::string_view message);

/// Appends `text` (UTF-8) as a JSON string, quotes included.
void appendJsonString(std::string &out, std::string_view text);

} // namespace store
