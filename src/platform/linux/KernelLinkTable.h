#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// What the kernel's rtnetlink says of this network namespace's links and of its IPv4 default
// route. Asked of the kernel rather than read from sysfs, which shows the devices of the
// namespace it was mounted in.
namespace KernelLinkTable {

struct Link {
    int index = 0;
    std::string name;
    // The link type that software made it as ("bridge", "veth", "dummy", "tun", "vlan", ...);
    // empty for a link a device driver runs (a network card, a USB adapter, Wi-Fi).
    std::string kind;
    int master = 0; // the index of the bridge or bond it is a port of; 0 when none
};

// Every link; absent when the table cannot be read.
std::optional<std::vector<Link>> links();

// The indexes of the links the main table's IPv4 default route leaves through: of the default
// routes, those with the lowest metric (each next hop of a multipath one). Empty when there is none
// or the table cannot be read.
std::vector<int> defaultRouteLinks();

} // namespace KernelLinkTable

} // namespace lumivane
