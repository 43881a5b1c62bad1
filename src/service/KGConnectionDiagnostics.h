#pragma once
#include "platform/InterfaceNaming.h"
#include "platform/NetworkInterfaces.h"
#include "support/RawValueEnum.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The kind of a measured connection path, in order of preference.
enum class KGConnectionPathKind { thunderbolt, usb, ethernet, wifi };

template <> struct EnumCases<KGConnectionPathKind> {
    static constexpr std::array<std::pair<KGConnectionPathKind, std::string_view>, 4> kCases{{
        {KGConnectionPathKind::thunderbolt, "thunderbolt"},
        {KGConnectionPathKind::usb, "usb"},
        {KGConnectionPathKind::ethernet, "ethernet"},
        {KGConnectionPathKind::wifi, "wifi"},
    }};
};

// The inventory of this machine's interfaces and the classification of links and addresses. Pure
// functions over plain values; the current* forms read the system's tables afresh on every call.
namespace KGConnectionDiagnostics {

struct LocalInterface {
    std::string name;
    std::string ip;
    bool operator==(const LocalInterface&) const = default;
};

using HardwareKinds = std::map<std::string, KGConnectionPathKind>;

// Up, non-loopback IPv4 addresses in the system's order, one record per address.
std::vector<LocalInterface> currentIPv4Interfaces();
std::vector<LocalInterface> ipv4Interfaces(const std::optional<std::vector<InterfaceAddress>>& addresses);

// Interface name to wifi or ethernet, from the system's list of network ports.
HardwareKinds hardwarePathKinds();
HardwareKinds hardwarePathKinds(const std::vector<NetworkPort>& ports);

bool isDirectLinkInterface(std::string_view name, std::string_view ip);
std::optional<LocalInterface> directCableInterface(const std::vector<LocalInterface>& interfaces,
                                                   const HardwareKinds& hardwareKinds);
// Whether a direct cable link exists right now: the default of the receiver's address choice.
bool hasDirectCableNow();

// The cable bridges among the system's network ports.
std::set<std::string> settingsListedBridges();
std::set<std::string> settingsListedBridges(const std::vector<NetworkPort>& ports);
// Bridges that are up and running with a link-local IPv6 address, sorted.
std::vector<std::string> currentBridgeIPv6Interfaces();
std::vector<std::string> bridgeIPv6Interfaces(const std::optional<std::vector<InterfaceAddress>>& addresses);
// ... of those, the ones the system lists as ports.
std::vector<std::string> currentCableBridgeIPv6Interfaces();
std::vector<std::string>
cableBridgeIPv6Interfaces(const std::optional<std::vector<InterfaceAddress>>& addresses,
                          const std::vector<NetworkPort>& ports);

std::optional<std::string> ipv6Scope(std::string_view text);
bool isScopedBridgeIPv6(std::string_view text);
std::optional<std::string> interfaceName(std::string_view localIP,
                                         const std::vector<LocalInterface>& interfaces);
std::string scopedReceiverHost(const std::string& receiverIP, std::string_view localIP,
                               const std::vector<LocalInterface>& interfaces);

// Four decimal octets 0…255 separated by exactly three dots, else absent.
std::optional<std::array<int, 4>> ipv4Octets(std::string_view text);
std::vector<std::string> uniqueIPv4Addresses(const std::vector<std::string>& addresses);

std::string scopedBridgeIPv6(const std::string& advertised, const std::vector<std::string>& resolved,
                             const std::vector<std::string>& cableBridges);
bool seenOnCableBridge(const std::string& advertised, const std::vector<std::string>& resolved,
                       const std::vector<std::string>& cableBridges);

} // namespace KGConnectionDiagnostics

} // namespace lumivane
