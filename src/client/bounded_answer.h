#pragma once

#include "http_response_parser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// The largest answer a command (list, create_folder, rename, delete) may
/// have. A listing of a million entries is far below it; past it, the
/// store is not answering a command but filling our memory.
constexpr qint64 maxCommandAnswerSize = qint64(256) * 1024 * 1024;

/// A command's answer body, collected in memory up to a limit. An answer
/// that announces or delivers more is refused at once, so memory never
/// grows with what the store sends.
class BoundedAnswer
{
public:
    explicit BoundedAnswer(qint64 limit = maxCommandAnswerSize)
        : m_limit(limit)
    { }

    /// The exchange's body sink: keeps `piece`, or refuses (false) once the
    /// answer is larger than the limit.
    bool take(const HttpResponseHead &head, QByteArrayView piece);

    bool refused() const { return !m_error.isEmpty(); }
    /// Why the answer was refused; empty when it was not.
    QString error() const { return m_error; }
    QByteArray takeBody() { return std::move(m_body); }

private:
    qint64 m_limit;
    QByteArray m_body;
    QString m_error;
};
