#pragma once

#include "store_commands.h"

#include <httplib.h>

namespace store {

/// The path of the store's one endpoint.
inline constexpr const char *endpointPath = "/kestrova/api.php";

/// A POST: reads its body (a form, or a multipart upload), runs the command
/// it names and writes the answer. Anything but a POST to the endpoint gets
/// 404 or 405, after what there is of its body has been read.
void handleBodyRequest(const StoreCommands &commands, const httplib::Request &request, httplib::Response &response,
    const httplib::ContentReader &reader);

/// A request that carries no body (GET, HEAD, OPTIONS, ...): 404 or 405.
void handleBodylessRequest(const httplib::Request &request, httplib::Response &response);

/// Fills in a JSON error for a status cpp-httplib set by itself (a malformed
/// request line, a body over the payload limit, ...). False when the
/// response already has its body.
bool fillLibraryError(httplib::Response &response);

/// Writes `answer` as the response.
void writeAnswer(httplib::Response &response, const Answer &answer);

} // namespace store
