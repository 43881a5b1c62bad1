#include "service/KGLocalLinkInterface.h"

#include "platform/InterfaceNaming.h"
#include "platform/NetAddress.h"
#include "service/KGConnectionDiagnostics.h"
#include "support/KGLocalizationStore.h"

#include <net/if.h>

#include <algorithm>
#include <set>

namespace lumivane {

std::string title(KGTransportKind kind, KGDisplaySenderLanguage language) {
    return KGLocalizationStore::shared().string(kind == KGTransportKind::thunderboltBridge
                                                    ? "sender.transport.thunderbolt_bridge"
                                                    : "sender.transport.network_link",
                                                language);
}

std::string KGLocalLinkInterface::id() const {
    return std::string(rawValue(transportKind)) + "|" + name + "|" + ip;
}

bool isLikelyLANIPv4(std::string_view address) {
    auto startsWith = [&](std::string_view prefix) { return address.substr(0, prefix.size()) == prefix; };
    if (startsWith("169.254.") || startsWith("127.")) return false;
    if (startsWith("10.") || startsWith("192.168.")) return true;
    // Split at "." dropping empty pieces: "172..16.0.1" counts as four pieces here.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= address.size()) {
        size_t dot = address.find('.', start);
        if (dot == std::string_view::npos) dot = address.size();
        if (dot > start) pieces.push_back(address.substr(start, dot - start));
        start = dot + 1;
    }
    auto number = [](std::string_view piece) -> std::optional<long> {
        if (piece.empty() || piece.size() > 9 ||
            piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        return std::stol(std::string(piece));
    };
    if (pieces.size() != 4) return false;
    auto first = number(pieces[0]);
    auto second = number(pieces[1]);
    return first && second && *first == 172 && *second >= 16 && *second <= 31;
}

namespace {

const NetworkPort* portNamed(const std::string& name, const std::vector<NetworkPort>& ports) {
    auto found =
        std::find_if(ports.begin(), ports.end(), [&](const NetworkPort& port) { return port.name == name; });
    return found == ports.end() ? nullptr : &*found;
}

// A bridge carries this computer's own network when a network card or Wi-Fi is one of its ports,
// or when the default route or the route to a receiver leaves through it. Containers' and virtual
// machines' bridges (docker0, virbr0) hold only virtual ports and lead nowhere else.
bool carriesOwnNetwork(const NetworkPort& bridge, const std::vector<NetworkPort>& ports,
                       const std::set<std::string>& receiverRoutes) {
    if (bridge.holdsDefaultRoute || receiverRoutes.count(bridge.name)) return true;
    return std::any_of(ports.begin(), ports.end(), [&](const NetworkPort& port) {
        return port.master == bridge.name && port.physical &&
               (port.type == NetworkPort::Type::ethernet || port.type == NetworkPort::Type::wifi);
    });
}

// On Linux a port's name says less than on the platform the naming rules came from: a USB adapter
// (usb0), a renamed port (lan0) or a bridge that carries this computer's network (br0) serves it as
// well. Tunnels and other links the kernel does not frame as Ethernet are no port for it.
bool isNetworkPort(const std::string& name, const std::vector<NetworkPort>& ports,
                   const std::set<std::string>& receiverRoutes) {
    if (InterfaceNaming::isNeverALinkPort(name)) return false;
    const NetworkPort* port = portNamed(name, ports);
    if (port && port->type == NetworkPort::Type::bridge && !InterfaceNaming::isCableBridge(name))
        return carriesOwnNetwork(*port, ports, receiverRoutes);
    if (InterfaceNaming::isNetworkLinkPort(name)) return true;
    return port && port->type != NetworkPort::Type::other;
}

// The interfaces the kernel's routes to these addresses leave through.
std::set<std::string> routeHolders(const std::vector<std::string>& remotes,
                                   const std::optional<std::vector<InterfaceAddress>>& addresses) {
    std::set<std::string> out;
    if (!addresses) return out;
    for (const auto& remote : remotes) {
        const auto source = remote.empty() ? std::nullopt : routeSourceFor(remote);
        if (!source) continue;
        for (const auto& entry : *addresses)
            if (entry.family() == AF_INET &&
                numericHost(reinterpret_cast<const sockaddr*>(&entry.address), entry.addressLength) == source)
                out.insert(entry.name);
    }
    return out;
}

} // namespace

std::vector<KGLocalLinkInterface>
classifyLocalInterfaces(const std::optional<std::vector<InterfaceAddress>>& addresses,
                        const std::vector<NetworkPort>& ports, const std::set<std::string>& receiverRoutes) {
    std::vector<KGLocalLinkInterface> out;
    for (auto& [name, ip] : KGConnectionDiagnostics::ipv4Interfaces(addresses)) {
        if (InterfaceNaming::isLinkLocalCableBridge(name, ip)) {
            out.push_back({name, ip, KGTransportKind::thunderboltBridge});
            continue;
        }
        if (isNetworkPort(name, ports, receiverRoutes) && isLikelyLANIPv4(ip)) {
            const NetworkPort* port = portNamed(name, ports);
            out.push_back({name, ip, KGTransportKind::networkLink, port && port->holdsDefaultRoute});
        }
    }
    sortLocalInterfaces(out);
    return out;
}

std::vector<KGLocalLinkInterface> detectLocalInterfaces(const std::vector<std::string>& receiverIPs) {
    const auto interfaces = NetworkInterfaces::current();
    const auto addresses = interfaces->addresses();
    return classifyLocalInterfaces(addresses, interfaces->ports(), routeHolders(receiverIPs, addresses));
}

std::optional<KGLocalLinkInterface> interfaceReaching(const std::string& receiverIP,
                                                      const std::string& localIP, KGTransportKind kind) {
    const auto source = routeSourceFor(receiverIP, localIP);
    if (!source || !NetAddress::parseIPv4(*source) || source->rfind("127.", 0) == 0) return std::nullopt;
    const auto addresses = NetworkInterfaces::current()->addresses();
    if (!addresses) return std::nullopt;
    for (const auto& entry : *addresses) {
        if (entry.family() != AF_INET || !(entry.flags & IFF_UP)) continue;
        const auto host = numericHost(reinterpret_cast<const sockaddr*>(&entry.address), entry.addressLength);
        if (host == source) return KGLocalLinkInterface{entry.name, *source, kind};
    }
    return std::nullopt;
}

void sortLocalInterfaces(std::vector<KGLocalLinkInterface>& interfaces) {
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const auto& a, const auto& b) {
        const auto kindA = rawValue(a.transportKind);
        const auto kindB = rawValue(b.transportKind);
        if (kindA != kindB) return kindA < kindB;
        if (a.name != b.name) return a.name < b.name;
        return a.ip < b.ip;
    });
}

std::vector<std::string> qelLanguageAddresses(const std::vector<std::string>& addresses) {
    std::vector<std::string> out;
    for (const auto& address : addresses)
        if (!address.empty() && std::find(out.begin(), out.end(), address) == out.end())
            out.push_back(address);
    return out;
}

} // namespace lumivane
