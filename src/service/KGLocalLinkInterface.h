#pragma once
#include "session/KGTransportKind.h"

#include <string>

namespace lumivane {

// One local IPv4 interface and the transport its address serves.
struct KGLocalLinkInterface {
    std::string name;
    std::string ip;
    KGTransportKind transportKind = KGTransportKind::thunderboltBridge;

    bool operator==(const KGLocalLinkInterface&) const = default;
    // "thunderboltBridge|bridge0|169.254.10.20"
    std::string id() const { return std::string(rawValue(transportKind)) + "|" + name + "|" + ip; }
};

} // namespace lumivane
