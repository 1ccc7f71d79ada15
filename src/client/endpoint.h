#pragma once

#include <QUrl>

/// The store's one address, compiled in from the STORE_ENDPOINT build setting.
QUrl storeEndpointUrl();

namespace EndpointTesting {
/// Test seam: redirects every request to `url` (an empty URL restores the
/// built-in address). The shipped program never calls it.
void overrideEndpointUrl(const QUrl &url);
} // namespace EndpointTesting
