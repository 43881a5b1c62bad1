#pragma once
#include <string>
#include <string_view>

namespace lumivane {

// How interface names read on this system. The connection rules were made for names like bridge0
// (the Thunderbolt Bridge) and en0. On Linux the Thunderbolt networking driver (thunderbolt-net)
// names its interfaces thunderbolt0, ...; a renamed one is still known by its driver in sysfs. eth*
// and wl* are network ports.
namespace InterfaceNaming {
// "bridge…", "thunderbolt…", or an interface driven by thunderbolt-net.
bool isCableBridge(std::string_view name);
// A cable bridge holding a link-local IPv4 address (169.254.x.x).
bool isLinkLocalCableBridge(std::string_view name, std::string_view ip);
bool isEthernetStyle(std::string_view name);   // "en…", "eth…": a direct cable link may be one
bool isNetworkLinkPort(std::string_view name); // Ethernet style, "wl…", or a cable bridge
bool isNeverALinkPort(std::string_view name);  // "lo…", "utun…", "awdl…", "llw…"

// The kernel driver behind an interface (the last part of /sys/class/net/<name>/device/driver);
// empty for a virtual interface, an unknown one, or a name that is not a plain interface name.
std::string driverName(std::string_view name);
} // namespace InterfaceNaming

} // namespace lumivane
