#include "service/KGDiscoveredReceiver.h"

#include "service/ServiceText.h"

namespace lumivane {

std::string KGDiscoveredReceiver::stableIdentity() const {
    return receiverID.empty() ? "service:" + serviceName : "receiver:" + receiverID;
}

bool KGDiscoveredReceiver::matchesPersistedIdentity(std::string_view stored) const {
    std::string text = asciiLowercased(trimmedWhitespaceAndNewlines(stored));
    if (text.empty()) return false;
    const std::string service = asciiLowercased(serviceName);
    const std::string forms[] = {asciiLowercased(stableIdentity()),
                                 service + "|" + asciiLowercased(preferredIP), asciiLowercased(receiverID),
                                 service, "service:" + service};
    for (const auto& form : forms)
        if (text == form) return true;
    return text.substr(0, text.find('|')) == service && text.find('|') != std::string::npos;
}

std::optional<std::string> KGDiscoveredReceiver::shortHostName() const {
    if (!hostName) return std::nullopt;
    std::string_view name = *hostName;
    if (name.ends_with('.')) name.remove_suffix(1);
    std::string_view label = name.substr(0, name.find('.'));
    if (label.empty()) return std::nullopt;
    return std::string(label);
}

std::string KGDiscoveredReceiver::ip(KGTransportKind transport, std::string_view localInterfaceIP,
                                     const std::function<bool()>& hasDirectCable) const {
    if (transport == KGTransportKind::thunderboltBridge) {
        if (!thunderboltIP.empty()) return thunderboltIP;
        if (preferredIP.starts_with("169.254.") && preferredIP != usbIP) return preferredIP;
        return thunderboltIPv6;
    }
    bool cableLocal = localInterfaceIP.starts_with("169.254.") ||
                      (localInterfaceIP.empty() && hasDirectCable && hasDirectCable());
    if (!usbIP.empty() && cableLocal) return usbIP;
    auto isCableAddress = [&](const std::string& address) {
        return address == thunderboltIP || address == thunderboltIPv6 || address == usbIP;
    };
    for (const std::string* candidate : {&networkIP, &ethernetIP, &wifiIP, &preferredIP})
        if (!candidate->empty() && !isCableAddress(*candidate)) return *candidate;
    for (const auto& address : resolvedIPv4Addresses)
        if (!address.empty() && !isCableAddress(address)) return address;
    return {};
}

} // namespace lumivane
