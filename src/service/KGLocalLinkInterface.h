#pragma once
#include "platform/NetworkInterfaces.h"
#include "session/KGTransportKind.h"
#include "support/KGDisplaySenderLanguage.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The name of a transport kind in the engine's languages.
std::string title(KGTransportKind kind, KGDisplaySenderLanguage language);

// One local IPv4 interface a session can dial from, with the transport it serves.
struct KGLocalLinkInterface {
    std::string name;
    std::string ip;
    KGTransportKind transportKind = KGTransportKind::thunderboltBridge;
    // The IPv4 default route in use leaves through this interface: a new network session's
    // first choice.
    bool holdsDefaultRoute = false;

    // "thunderboltBridge|bridge0|169.254.12.3"
    std::string id() const;
    bool operator==(const KGLocalLinkInterface&) const = default;
};

// Private network addresses (10/8, 172.16/12, 192.168/16); never link-local or loopback.
bool isLikelyLANIPv4(std::string_view address);

// The interfaces a session can use, read from the system now (empty when the list cannot be read);
// `receiverIPs` are the addresses of the receivers known now, whose routes a bridge may hold.
std::vector<KGLocalLinkInterface> detectLocalInterfaces(const std::vector<std::string>& receiverIPs = {});
// The same from a given address list, the system's ports and the interfaces that the routes to
// known receivers leave through: a cable bridge holding a link-local address serves the cable; a
// network port with a private address serves the network. A network port is one named like one
// (en…, eth…, wl…, a cable bridge) or one the kernel runs as an Ethernet or Wi-Fi port, whatever
// its name (usb0, lan0). A bridge the kernel runs (other than a cable bridge) is one only while it
// carries this computer's own network: a network card or Wi-Fi is among its ports, or the default
// route or the route to a receiver leaves through it; Docker's and libvirt's bridges are not.
std::vector<KGLocalLinkInterface>
classifyLocalInterfaces(const std::optional<std::vector<InterfaceAddress>>& addresses,
                        const std::vector<NetworkPort>& ports = {},
                        const std::set<std::string>& receiverRoutes = {});
// The interface a dial to `receiverIP` leaves through now (from `localIP` when one is set), as a
// link of `kind`: the kernel's route names the source address, the address list its interface.
// Nothing for a loopback or IPv6 source or when there is no route.
std::optional<KGLocalLinkInterface> interfaceReaching(const std::string& receiverIP,
                                                      const std::string& localIP, KGTransportKind kind);
// Stable: kind's raw text, then name, then address, in plain text order (networkLink first).
void sortLocalInterfaces(std::vector<KGLocalLinkInterface>& interfaces);

// The non-empty addresses, each once, in order of first appearance.
std::vector<std::string> qelLanguageAddresses(const std::vector<std::string>& addresses);

} // namespace lumivane
