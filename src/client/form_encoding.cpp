/*
 * Builds a form body by percent-encoding the UTF-8 bytes of names and values, then joining them in
 * the order given.
 */
#include "form_encoding.h"

namespace {
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}
} // namespace

QByteArray formUrlEncode(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Where char is signed, a byte such as 0xC3 would be negative and index outside `hex`;
        // unsigned, it gives %C3.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.append(ch);
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

QByteArray formUrlEncodeFields(const OutgoingFormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // Every field adds at least its '=', so the body is empty only before the first.
        if (!body.isEmpty())
            body.append('&');
        body.append(formUrlEncode(name));
        body.append('=');
        body.append(formUrlEncode(value));
    }
    return body;
}
