#pragma once
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// One entry of the system's interface address list (getifaddrs): an interface may appear several
// times, once per address, and once without any address.
struct InterfaceAddress {
    std::string name;
    unsigned flags = 0; // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
    sockaddr_storage address{};
    socklen_t addressLength = 0; // 0: the entry has no address

    bool hasAddress() const { return addressLength > 0; }
    int family() const { return hasAddress() ? address.ss_family : AF_UNSPEC; }
    // An entry for a numeric IPv4 or IPv6 literal ("fe80::1%bridge0" keeps its zone as scope id
    // when the interface exists); no address when the text is none.
    static InterfaceAddress make(std::string name, std::string_view literal, unsigned flags);
};

// Numeric host text of a socket address (getnameinfo with NI_NUMERICHOST); absent on failure.
std::optional<std::string> numericHost(const sockaddr* address, socklen_t length);

// The local address a connection to the address literal `remote` leaves from (from `local`, an
// address literal, when one is given), as the kernel's routes say now; nothing is sent. Absent
// when there is no such route.
std::optional<std::string> routeSourceFor(std::string_view remote, std::string_view local = {});

// A port of the system's list of network interfaces, with the kind of hardware behind it.
struct NetworkPort {
    enum class Type { ethernet, wifi, bridge, other };
    std::string name;
    Type type = Type::other;
    // A device runs it (a network card, a USB adapter, Wi-Fi), rather than software having made
    // it (a veth, a tap, a dummy, a bridge).
    bool physical = false;
    std::string master;             // the bridge (or bond) it is a port of; empty when none
    bool holdsDefaultRoute = false; // the IPv4 default route in use leaves through it
};

// The stand-in for the system's interface tables and their change notifications. Every read goes
// to the system afresh; nothing is cached.
class NetworkInterfaces {
public:
    using Subscription = std::shared_ptr<void>;

    virtual ~NetworkInterfaces() = default;

    // The interface address list; absent when the system call fails.
    virtual std::optional<std::vector<InterfaceAddress>> addresses() = 0;
    // Every network interface the system knows, with its hardware kind.
    virtual std::vector<NetworkPort> ports() = 0;
    // Calls `changed` on the main thread after a link or an address came, went or changed, until
    // the subscription is released. An empty subscription says that changes cannot be watched
    // here (no netlink socket); asking again later may succeed. Must be called on the main thread.
    virtual Subscription observeChanges(std::function<void()> changed) = 0;

    // The process-wide instance: the installed backend unless a test set another.
    static std::shared_ptr<NetworkInterfaces> current();
    // Returns the previous instance; nullptr brings the Linux backend back.
    static std::shared_ptr<NetworkInterfaces> setCurrent(std::shared_ptr<NetworkInterfaces> interfaces);
};

} // namespace lumivane
