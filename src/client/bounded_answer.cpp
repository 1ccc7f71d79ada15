#include "bounded_answer.h"

bool BoundedAnswer::take(const HttpResponseHead &head, QByteArrayView piece)
{
    if (refused())
        return false;
    // A length announced past the limit is refused before its body is read.
    bool known = false;
    const qint64 announced = head.header("content-length").toLongLong(&known);
    if ((known && announced > m_limit) || m_body.size() + piece.size() > m_limit) {
        m_error = QStringLiteral("the answer is larger than %1 bytes").arg(m_limit);
        m_body.clear();
        m_body.squeeze();
        return false;
    }
    m_body.append(piece);
    return true;
}
