#pragma once
#include "session/KGTransportKind.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// One receiver found by discovery, as the service reads it. Texts are empty when the receiver
// did not announce them.
struct KGDiscoveredReceiver {
    std::string serviceName;
    std::string receiverName;
    std::string receiverID;
    std::string preferredIP;
    std::string thunderboltIP;
    std::string thunderboltIPv6;
    std::string usbIP;
    std::string networkIP;
    std::string ethernetIP;
    std::string wifiIP;
    std::vector<std::string> resolvedIPv4Addresses;
    bool supportsHEVCDecode = false;
    std::optional<std::string> hostName;

    bool operator==(const KGDiscoveredReceiver&) const = default;

    // "receiver:" + receiverID, else "service:" + serviceName.
    std::string stableIdentity() const;
    // Whether a stored identity text (any of the forms used over time) names this receiver.
    bool matchesPersistedIdentity(std::string_view stored) const;
    // The address to dial over a transport; empty when there is none. Without `hasDirectCable`
    // no direct cable link is assumed.
    // The first label of the host name, without a trailing dot; none when there is no label.
    std::optional<std::string> shortHostName() const;
    std::string ip(KGTransportKind transport, std::string_view localInterfaceIP = {},
                   const std::function<bool()>& hasDirectCable = {}) const;
};

} // namespace lumivane
