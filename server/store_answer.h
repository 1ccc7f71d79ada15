#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace store {

/// The bytes that listing answers in flight may hold together (see
/// limits::answerBudgetBytes). Shared by every connection.
class AnswerBudget
{
public:
    explicit AnswerBudget(std::size_t bytes)
        : _limit(bytes)
    { }

    void setLimit(std::size_t bytes) { _limit = bytes; }
    std::size_t limit() const { return _limit; }
    std::size_t held() const { return _held; }

    /// Takes `bytes` more for a holder that has `own` already: within the
    /// limit, or past it when nobody else holds any (one answer of any size
    /// may go alone). False when it can't.
    bool take(std::size_t bytes, std::size_t own);
    void give(std::size_t bytes) { _held -= bytes; }

private:
    std::atomic<std::size_t> _limit;
    std::atomic<std::size_t> _held{0};
};

/// A part of the budget held by one answer; given back when the last copy
/// of the answer goes.
class AnswerHold
{
public:
    explicit AnswerHold(std::shared_ptr<AnswerBudget> budget)
        : _budget(std::move(budget))
    { }
    ~AnswerHold() { _budget->give(_bytes); }
    AnswerHold(const AnswerHold &) = delete;
    AnswerHold &operator=(const AnswerHold &) = delete;

    /// Holds `bytes` in all (more or fewer than now); false, holding what it
    /// held, when the budget has no room for more.
    bool hold(std::size_t bytes);
    std::size_t bytes() const { return _bytes; }

private:
    std::shared_ptr<AnswerBudget> _budget;
    std::size_t _bytes = 0;
};

/// What the store answers to a command: an HTTP status and a JSON document.
struct Answer {
    int status = 200;
    std::string json;
    std::shared_ptr<AnswerHold> hold; ///< a big listing's part of the answer budget

    bool succeeded() const { return status == 200; }
};

/// 200 and {"status":"success"}.
Answer successAnswer();

/// `status` and {"status":"error","message":...}.
Answer errorAnswer(int status, std::string_view message);

/// Appends `text` (UTF-8) as a JSON string, quotes included.
void appendJsonString(std::string &out, std::string_view text);

} // namespace store
