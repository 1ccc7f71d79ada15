/*
 * Builds the text of an HTTP answer from a Reply. head() and body() both choose by download.ok(),
 * so the announced type and length fit what follows: the JSON document, or for a download an empty
 * body() and the file's bytes, which the sender has to read from the descriptor.
 */
#include "http_reply.h"

namespace store {

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    // Keeps the status line complete for a code not listed above.
    default:
        return "Error";
    }
}

} // namespace

std::string Reply::head() const
{
    const int code = status();
    std::string head = "HTTP/1.1 " + std::to_string(code) + ' ' + reasonPhrase(code) + "\r\n";
    head += download.ok() ? "Content-Type: application/octet-stream\r\n"
                          : "Content-Type: application/json; charset=utf-8\r\n";
    head += "Content-Length: " + std::to_string(download.ok() ? download.size : answer.json.size()) + "\r\n";
    if (allowPost)
        head += "Allow: POST\r\n";
    head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    return head;
}

const std::string &Reply::body() const
{
    // The result is a reference, so the empty string has to outlive the call. The other branch
    // refers into this Reply and is valid only as long as it is.
    static const std::string none;
    return download.ok() ? none : answer.json;
}

// allowPost stays false here, so a caller making a 405 has to set it.
Reply errorReply(int status, std::string_view message)
{
    Reply reply;
    reply.answer = errorAnswer(status, message);
    return reply;
}

} // namespace store
