/*
 * Supplies the store's address: a replacement URL kept in a function-local static wins while it is
 * not empty, otherwise the compiled-in one is returned.
 */
#include "endpoint.h"

#ifndef STORE_ENDPOINT
#error "STORE_ENDPOINT must be set by the build"
#endif

namespace {
QUrl &overriddenUrl()
{
    static QUrl url;
    return url;
}
} // namespace

QUrl storeEndpointUrl()
{
    const QUrl &overridden = overriddenUrl();
    if (!overridden.isEmpty())
        return overridden;
    static const QUrl builtIn(QStringLiteral(STORE_ENDPOINT));
    return builtIn;
}

void EndpointTesting::overrideEndpointUrl(const QUrl &url)
{
    overriddenUrl() = url;
}
