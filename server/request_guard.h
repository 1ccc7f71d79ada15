#pragma once

#include "request_head.h"
#include "store_answer.h"

#include <optional>
#include <string_view>

namespace store {

/// The 403 for a request a web page could have made: any Origin field, a
/// Sec-Fetch-Site other than "none" or "same-origin", or a Host that is a
/// name the store was not told to answer (DNS rebinding). No value when the
/// request may go on. The program itself sends none of these.
std::optional<Answer> crossSiteRefusal(const RequestHead &head, const HostPolicy &policy);

/// True when `host` (no port, IPv6 without brackets) is an IPv4 or IPv6
/// address literal.
bool isIpLiteral(std::string_view host);

} // namespace store
