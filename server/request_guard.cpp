/*
 * Decides from a parsed request head whether a web page could have caused the request.
 * crossSiteRefusal() tests Origin, then Sec-Fetch-Site, then Host, and the first test that fails
 * gives the 403. For Host, the value is split into name and port, the port is held against the
 * policy, and only then is the name looked up. No state is kept between calls.
 */
#include "request_guard.h"

#include <algorithm>
#include <arpa/inet.h>
#include <string>

namespace store {

namespace {

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Splits "name:port", "[v6]:port", "name" and "[v6]". False when malformed.
bool splitHost(std::string_view value, std::string_view &name, std::string_view &port)
{
    port = {};
    if (value.starts_with('[')) {
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos)
            return false;
        name = value.substr(1, close - 1);
        const std::string_view rest = value.substr(close + 1);
        if (rest.empty())
            return true;
        if (!rest.starts_with(':'))
            return false;
        port = rest.substr(1);
        return true;
    }
    // The first colon ends the name, so an IPv6 address needs its brackets: a bare "::1" gives an
    // empty name and the port ":1", which hostAllowed() refuses.
    const std::size_t colon = value.find(':');
    name = value.substr(0, colon);
    if (colon != std::string_view::npos)
        port = value.substr(colon + 1);
    return true;
}

bool hostAllowed(std::string_view value, const HostPolicy &policy)
{
    std::string_view name;
    std::string_view port;
    if (value.empty() || !splitHost(value, name, port))
        return false;
    const std::string expectedPort = std::to_string(policy.port);
    // Ports are compared as text. With policy.port 8080, "localhost:8080" passes, while
    // "localhost" and "localhost:08080" don't; an absent port counts as 80.
    if (port.empty() ? policy.port != 80 : port != expectedPort)
        return false;
    const std::string lowered = lowerCase(name);
    if (lowered == "localhost" || isIpLiteral(lowered))
        return true;
    return std::any_of(policy.allowedNames.begin(), policy.allowedNames.end(),
        [&](const std::string &allowed) { return lowerCase(allowed) == lowered; });
}

} // namespace

bool isIpLiteral(std::string_view host)
{
    const std::string text(host);
    unsigned char address[16];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

std::optional<Answer> crossSiteRefusal(const RequestHead &head, const HostPolicy &policy)
{
    if (head.hasOrigin)
        return errorAnswer(403, "requests from web pages are refused (the request has an Origin field)");
    if (head.hasFetchSite) {
        const std::string site = lowerCase(head.fetchSite);
        if (site != "none" && site != "same-origin")
            return errorAnswer(403, "requests from web pages are refused (Sec-Fetch-Site is not same-origin)");
    }
    // head.host keeps only the last Host field, so a second one would mean a value that was never
    // tested.
    if (head.hostFields != 1 || !hostAllowed(head.host, policy))
        return errorAnswer(403,
            "the store answers only requests for an IP address or localhost with port " + std::to_string(policy.port)
                + " (see --allow-host)");
    return std::nullopt;
}

} // namespace store
