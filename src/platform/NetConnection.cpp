#include "platform/NetConnection.h"

#include "platform/PlatformBackends.h"

#include <netdb.h>

#include <cstring>

namespace lumivane {

std::string NetError::localizedDescription() const {
    if (domain == Domain::dns) return ::gai_strerror(code);
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

std::shared_ptr<NetConnection> NetConnection::make(NetEndpoint endpoint, NetParameters parameters) {
    const auto installed = installedPlatformBackends();
    if (!installed || !installed->netConnection) missingPlatformBackend("NetConnection");
    return installed->netConnection(std::move(endpoint), std::move(parameters));
}

bool NetConnection::cancelAllAndWait(std::chrono::milliseconds bound) {
    const auto installed = installedPlatformBackends();
    // Nothing was installed, so nothing can have been dialled.
    if (!installed || !installed->cancelAllNetConnections) return true;
    return installed->cancelAllNetConnections(bound);
}

} // namespace lumivane
