#include "service/KGLocalLinkInterface.h"

#include "platform/NetAddress.h"
#include "service/KGConnectionDiagnostics.h"
#include "support/KGLocalizationStore.h"

#include <net/if.h>

#include <algorithm>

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

// On Linux a port's name says less than on the platform the naming rules came from: a bridge
// (br0), a USB adapter (usb0) or a renamed port (lan0) carries the network as well. Tunnels and
// other links the kernel does not frame as Ethernet are no port for it.
bool isNetworkPort(const std::string& name, const std::vector<NetworkPort>& ports) {
    if (InterfaceNaming::isNeverALinkPort(name)) return false;
    if (InterfaceNaming::isNetworkLinkPort(name)) return true;
    return std::any_of(ports.begin(), ports.end(), [&](const NetworkPort& port) {
        return port.name == name && port.type != NetworkPort::Type::other;
    });
}

} // namespace

std::vector<KGLocalLinkInterface>
classifyLocalInterfaces(const std::optional<std::vector<InterfaceAddress>>& addresses,
                        const std::vector<NetworkPort>& ports) {
    std::vector<KGLocalLinkInterface> out;
    for (auto& [name, ip] : KGConnectionDiagnostics::ipv4Interfaces(addresses)) {
        if (InterfaceNaming::isLinkLocalCableBridge(name, ip)) {
            out.push_back({name, ip, KGTransportKind::thunderboltBridge});
            continue;
        }
        if (isNetworkPort(name, ports) && isLikelyLANIPv4(ip))
            out.push_back({name, ip, KGTransportKind::networkLink});
    }
    sortLocalInterfaces(out);
    return out;
}

std::vector<KGLocalLinkInterface> detectLocalInterfaces() {
    const auto interfaces = NetworkInterfaces::current();
    return classifyLocalInterfaces(interfaces->addresses(), interfaces->ports());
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
