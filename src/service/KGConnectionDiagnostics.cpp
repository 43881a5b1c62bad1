#include "service/KGConnectionDiagnostics.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace lumivane {

namespace KGConnectionDiagnostics {

namespace {

struct IPv6Text {
    in6_addr address{};
    std::string zone;
};

// An IPv6 literal with an optional non-empty "%zone".
std::optional<IPv6Text> parseIPv6(std::string_view text) {
    IPv6Text out;
    std::string address(text);
    if (auto percent = text.find('%'); percent != std::string_view::npos) {
        out.zone = std::string(text.substr(percent + 1));
        if (out.zone.empty()) return std::nullopt;
        address = std::string(text.substr(0, percent));
    }
    if (::inet_pton(AF_INET6, address.c_str(), &out.address) != 1) return std::nullopt;
    return out;
}

bool isLinkLocal(const in6_addr& address) {
    return address.s6_addr[0] == 0xFE && (address.s6_addr[1] & 0xC0) == 0x80;
}

bool upAndNotLoopback(unsigned flags) {
    return (flags & IFF_UP) && !(flags & IFF_LOOPBACK);
}

} // namespace

std::vector<LocalInterface> ipv4Interfaces(const std::optional<std::vector<InterfaceAddress>>& addresses) {
    std::vector<LocalInterface> out;
    if (!addresses) return out;
    for (const auto& entry : *addresses) {
        if (entry.family() != AF_INET || !upAndNotLoopback(entry.flags)) continue;
        auto host = numericHost(reinterpret_cast<const sockaddr*>(&entry.address), entry.addressLength);
        if (host) out.push_back({entry.name, *host});
    }
    return out;
}

std::vector<LocalInterface> currentIPv4Interfaces() {
    return ipv4Interfaces(NetworkInterfaces::current()->addresses());
}

HardwareKinds hardwarePathKinds(const std::vector<NetworkPort>& ports) {
    HardwareKinds out;
    for (const auto& port : ports) {
        if (port.name.empty()) continue;
        if (port.type == NetworkPort::Type::wifi) out[port.name] = KGConnectionPathKind::wifi;
        if (port.type == NetworkPort::Type::ethernet) out[port.name] = KGConnectionPathKind::ethernet;
    }
    return out;
}

HardwareKinds hardwarePathKinds() {
    return hardwarePathKinds(NetworkInterfaces::current()->ports());
}

std::optional<std::array<int, 4>> ipv4Octets(std::string_view text) {
    std::array<int, 4> out{};
    size_t index = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view piece =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (index >= 4 || piece.empty()) return std::nullopt;
        int value = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size() || value < 0 || value > 255)
            return std::nullopt;
        out[index++] = value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (index != 4) return std::nullopt;
    return out;
}

std::vector<std::string> uniqueIPv4Addresses(const std::vector<std::string>& addresses) {
    std::vector<std::string> out;
    for (const auto& address : addresses)
        if (ipv4Octets(address) && std::find(out.begin(), out.end(), address) == out.end())
            out.push_back(address);
    return out;
}

bool isDirectLinkInterface(std::string_view name, std::string_view ip) {
    auto octets = ipv4Octets(ip);
    // A Thunderbolt networking port may carry an Ethernet-style name once renamed; it is the bridge.
    return InterfaceNaming::isEthernetStyle(name) && octets && (*octets)[0] == 169 && (*octets)[1] == 254 &&
           !InterfaceNaming::isCableBridge(name);
}

std::optional<LocalInterface> directCableInterface(const std::vector<LocalInterface>& interfaces,
                                                   const HardwareKinds& hardwareKinds) {
    for (const auto& interface : interfaces) {
        if (!isDirectLinkInterface(interface.name, interface.ip)) continue;
        auto kind = hardwareKinds.find(interface.name);
        if (kind == hardwareKinds.end() || kind->second != KGConnectionPathKind::wifi) return interface;
    }
    return std::nullopt;
}

bool hasDirectCableNow() {
    return directCableInterface(currentIPv4Interfaces(), hardwarePathKinds()).has_value();
}

std::set<std::string> settingsListedBridges(const std::vector<NetworkPort>& ports) {
    std::set<std::string> out;
    for (const auto& port : ports)
        if (!port.name.empty() && InterfaceNaming::isCableBridge(port.name)) out.insert(port.name);
    return out;
}

std::set<std::string> settingsListedBridges() {
    return settingsListedBridges(NetworkInterfaces::current()->ports());
}

std::vector<std::string> bridgeIPv6Interfaces(const std::optional<std::vector<InterfaceAddress>>& addresses) {
    std::set<std::string> names;
    if (!addresses) return {};
    for (const auto& entry : *addresses) {
        if (entry.family() != AF_INET6 || !InterfaceNaming::isCableBridge(entry.name)) continue;
        if (!(entry.flags & IFF_UP) || !(entry.flags & IFF_RUNNING)) continue;
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&entry.address);
        if (isLinkLocal(in6->sin6_addr)) names.insert(entry.name);
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> currentBridgeIPv6Interfaces() {
    return bridgeIPv6Interfaces(NetworkInterfaces::current()->addresses());
}

std::vector<std::string>
cableBridgeIPv6Interfaces(const std::optional<std::vector<InterfaceAddress>>& addresses,
                          const std::vector<NetworkPort>& ports) {
    const auto listed = settingsListedBridges(ports);
    std::vector<std::string> out;
    for (auto& name : bridgeIPv6Interfaces(addresses))
        if (listed.count(name)) out.push_back(std::move(name));
    return out;
}

std::vector<std::string> currentCableBridgeIPv6Interfaces() {
    auto interfaces = NetworkInterfaces::current();
    return cableBridgeIPv6Interfaces(interfaces->addresses(), interfaces->ports());
}

std::optional<std::string> ipv6Scope(std::string_view text) {
    auto percent = text.find('%');
    if (percent == std::string_view::npos || percent + 1 == text.size()) return std::nullopt;
    return std::string(text.substr(percent + 1));
}

bool isScopedBridgeIPv6(std::string_view text) {
    auto zone = ipv6Scope(text);
    if (!zone || !InterfaceNaming::isCableBridge(*zone)) return false;
    auto parsed = parseIPv6(text);
    return parsed && isLinkLocal(parsed->address);
}

std::optional<std::string> interfaceName(std::string_view localIP,
                                         const std::vector<LocalInterface>& interfaces) {
    if (localIP.empty()) return std::nullopt;
    for (const auto& interface : interfaces)
        if (interface.ip == localIP) return interface.name;
    return std::nullopt;
}

std::string scopedReceiverHost(const std::string& receiverIP, std::string_view localIP,
                               const std::vector<LocalInterface>& interfaces) {
    if (receiverIP.rfind("169.254.", 0) != 0 || receiverIP.find('%') != std::string::npos) return receiverIP;
    auto name = interfaceName(localIP, interfaces);
    if (!name || !InterfaceNaming::isCableBridge(*name)) return receiverIP;
    return receiverIP + "%" + *name;
}

namespace {

// The advertised address when it is an unscoped link-local IPv6 literal.
std::optional<in6_addr> advertisedLinkLocal(const std::string& advertised) {
    if (advertised.find('%') != std::string::npos) return std::nullopt;
    auto parsed = parseIPv6(advertised);
    if (!parsed || !isLinkLocal(parsed->address)) return std::nullopt;
    return parsed->address;
}

// The zones of the resolved addresses equal to `address`, in order ("" for none).
std::vector<std::string> zonesOf(const in6_addr& address, const std::vector<std::string>& resolved) {
    std::vector<std::string> zones;
    for (const auto& text : resolved) {
        auto parsed = parseIPv6(text);
        if (parsed && std::memcmp(&parsed->address, &address, sizeof address) == 0)
            zones.push_back(parsed->zone);
    }
    return zones;
}

} // namespace

std::string scopedBridgeIPv6(const std::string& advertised, const std::vector<std::string>& resolved,
                             const std::vector<std::string>& cableBridges) {
    auto address = advertisedLinkLocal(advertised);
    if (!address) return {};
    const std::set<std::string> bridges(cableBridges.begin(), cableBridges.end());
    for (const auto& zone : zonesOf(*address, resolved))
        if (bridges.count(zone)) return advertised + "%" + zone;
    if (bridges.size() == 1) return advertised + "%" + *bridges.begin();
    return {};
}

bool seenOnCableBridge(const std::string& advertised, const std::vector<std::string>& resolved,
                       const std::vector<std::string>& cableBridges) {
    auto address = advertisedLinkLocal(advertised);
    if (!address) return false;
    for (const auto& zone : zonesOf(*address, resolved))
        if (!zone.empty() && std::find(cableBridges.begin(), cableBridges.end(), zone) != cableBridges.end())
            return true;
    return false;
}

} // namespace KGConnectionDiagnostics

} // namespace lumivane
