#pragma once
#include "platform/NetAddress.h"
#include "platform/NetConnection.h"

#include <optional>
#include <string>

namespace lumivane::socketsetup {

// Options that must be set before connect(): reuse, no-delay, service class, drop time, device.
std::optional<NetError> applyParameters(int fd, int family, const NetParameters& parameters,
                                        const std::string& device);

// Binds to the required local address, port any.
std::optional<NetError> bindLocalEndpoint(int fd, int family, const std::string& host);

// The local address the kernel would use to reach `remote` from a socket set up like ours,
// found without sending anything (a UDP socket's connect only picks a route).
std::optional<NetAddress> routeSource(const NetAddress& remote, const NetParameters& parameters,
                                      const std::string& device);

// The interface that carries a local address, empty when none does.
std::string interfaceCarrying(const NetAddress& local);

// Ethernet framing and not a wireless device.
bool isWiredEthernet(const std::string& interfaceName);

// The address is still assigned to an interface that is up and running (and, when one is named,
// that interface is up and running too).
bool addressUsable(const NetAddress& local, const std::string& requiredInterface);

} // namespace lumivane::socketsetup
