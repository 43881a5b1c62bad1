#include "platform/linux/SocketSetup.h"

#include "platform/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace lumivane::socketsetup {

namespace {

// DSCP AF41, the class for interactive video (RFC 4594), in the upper six bits of the TOS byte.
constexpr int kInteractiveVideoTos = 0x22 << 2;
// The wireless-extensions "get name" request; only wireless devices answer it. (Its header
// clashes with <net/if.h>.)
constexpr unsigned long kWirelessGetName = 0x8B01;
// Socket priority that Wi-Fi drivers map to the video access category.
constexpr int kInteractiveVideoPriority = 5;

std::optional<NetError> setInt(int fd, int level, int name, int value) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) return NetError::posix(errno);
    return std::nullopt;
}

std::optional<NetError> applyDropTime(int fd, std::chrono::seconds dropTime) {
    const int seconds = static_cast<int>(std::clamp<long long>(dropTime.count(), 1, 3600));
    // Unacknowledged data fails the connection after the drop time; keepalives find a silent
    // peer within about the same time when nothing is being sent.
    const int interval = std::max(1, seconds / 5);
    const int count = 3;
    const int idle = std::max(1, seconds - count * interval);
    using Option = std::tuple<int, int, int>;
    for (auto [level, name, value] :
         {Option{IPPROTO_TCP, TCP_USER_TIMEOUT, seconds * 1000}, Option{SOL_SOCKET, SO_KEEPALIVE, 1},
          Option{IPPROTO_TCP, TCP_KEEPIDLE, idle}, Option{IPPROTO_TCP, TCP_KEEPINTVL, interval},
          Option{IPPROTO_TCP, TCP_KEEPCNT, count}}) {
        if (auto error = setInt(fd, level, name, value)) return error;
    }
    return std::nullopt;
}

std::optional<NetError> bindToDevice(int fd, const std::string& device) {
    if (device.empty()) return std::nullopt;
    if (device.size() >= IF_NAMESIZE) return NetError::posix(ENODEV);
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                     static_cast<socklen_t>(device.size())) != 0)
        return NetError::posix(errno);
    return std::nullopt;
}

} // namespace

std::optional<NetError> applyParameters(int fd, int family, const NetParameters& parameters,
                                        const std::string& device) {
    if (parameters.allowLocalEndpointReuse) {
        if (auto error = setInt(fd, SOL_SOCKET, SO_REUSEADDR, 1)) return error;
    }
    if (parameters.noDelay) {
        if (auto error = setInt(fd, IPPROTO_TCP, TCP_NODELAY, 1)) return error;
    }
    if (parameters.serviceClass == NetServiceClass::interactiveVideo) {
        auto error = family == AF_INET6 ? setInt(fd, IPPROTO_IPV6, IPV6_TCLASS, kInteractiveVideoTos)
                                        : setInt(fd, IPPROTO_IP, IP_TOS, kInteractiveVideoTos);
        if (error) return error;
        if (auto priorityError = setInt(fd, SOL_SOCKET, SO_PRIORITY, kInteractiveVideoPriority))
            return priorityError;
    }
    if (parameters.connectionDropTime) {
        if (auto error = applyDropTime(fd, *parameters.connectionDropTime)) return error;
    }
    return bindToDevice(fd, device);
}

std::optional<NetError> bindLocalEndpoint(int fd, int family, const std::string& host) {
    auto local = NetAddress::parse(host);
    if (!local || !local->zoneResolved()) return NetError::posix(EADDRNOTAVAIL);
    if (local->family() != family) return NetError::posix(EAFNOSUPPORT);
    local->setPort(0);
    if (::bind(fd, local->sockaddrPtr(), local->length) != 0) return NetError::posix(errno);
    return std::nullopt;
}

std::optional<NetAddress> routeSource(const NetAddress& remote, const NetParameters& parameters,
                                      const std::string& device) {
    int fd = ::socket(remote.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<NetAddress> result;
    bool ok = !bindToDevice(fd, device);
    if (ok && parameters.requiredLocalEndpointHost)
        ok = !bindLocalEndpoint(fd, remote.family(), *parameters.requiredLocalEndpointHost);
    NetAddress target = remote;
    target.setPort(9); // any port: nothing is sent
    if (ok && ::connect(fd, target.sockaddrPtr(), target.length) == 0) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            result = NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
    }
    ::close(fd);
    return result;
}

namespace {

template <typename Visit> void forEachInterfaceAddress(Visit visit) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        const socklen_t length =
            entry->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        auto address = NetAddress::fromSockaddr(entry->ifa_addr, length);
        if (address && visit(*entry, *address)) break;
    }
    ::freeifaddrs(list);
}

bool upAndRunning(unsigned flags) {
    return (flags & IFF_UP) && (flags & IFF_RUNNING);
}

// Any address of 127.0.0.0/8 is local through the loopback interface, not only the one assigned.
bool onLoopbackSubnet(const ifaddrs& entry, const NetAddress& address, const NetAddress& local) {
    if (!(entry.ifa_flags & IFF_LOOPBACK) || local.family() != AF_INET || address.family() != AF_INET ||
        !entry.ifa_netmask || entry.ifa_netmask->sa_family != AF_INET)
        return false;
    const auto mask = reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr.s_addr;
    const auto a = reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_addr.s_addr;
    const auto b = reinterpret_cast<const sockaddr_in*>(&local.storage)->sin_addr.s_addr;
    return (a & mask) == (b & mask);
}

bool interfaceUp(const std::string& name) {
    bool up = false;
    forEachInterfaceAddress([&](const ifaddrs& entry, const NetAddress&) {
        if (name != entry.ifa_name) return false;
        up = upAndRunning(entry.ifa_flags);
        return true;
    });
    if (up) return true;
    // An interface without any address still has a flags word.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || name.size() >= IFNAMSIZ) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    ifreq request{};
    name.copy(request.ifr_name, IFNAMSIZ - 1);
    up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
         upAndRunning(static_cast<unsigned short>(request.ifr_flags));
    ::close(fd);
    return up;
}

} // namespace

std::string interfaceCarrying(const NetAddress& local) {
    std::string name;
    forEachInterfaceAddress([&](const ifaddrs& entry, const NetAddress& address) {
        if (!address.sameHost(local) && !onLoopbackSubnet(entry, address, local)) return false;
        name = entry.ifa_name;
        return true;
    });
    return name;
}

bool isWiredEthernet(const std::string& interfaceName) {
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) return false;
    // Asked of the kernel rather than sysfs, which shows another network namespace's devices.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    interfaceName.copy(request.ifr_name, IFNAMSIZ - 1);
    const bool ethernet =
        ::ioctl(fd, SIOCGIFHWADDR, &request) == 0 && request.ifr_hwaddr.sa_family == ARPHRD_ETHER;
    ifreq wireless{};
    interfaceName.copy(wireless.ifr_name, IFNAMSIZ - 1);
    const bool isWireless = ::ioctl(fd, kWirelessGetName, &wireless) == 0;
    ::close(fd);
    return ethernet && !isWireless;
}

bool addressUsable(const NetAddress& local, const std::string& requiredInterface) {
    bool usable = false;
    forEachInterfaceAddress([&](const ifaddrs& entry, const NetAddress& address) {
        if (!address.sameHost(local) && !onLoopbackSubnet(entry, address, local)) return false;
        if (!upAndRunning(entry.ifa_flags)) return false;
        usable = true;
        return true;
    });
    return usable && (requiredInterface.empty() || interfaceUp(requiredInterface));
}

} // namespace lumivane::socketsetup

namespace lumivane {

// The kernel's answer for the interface's question (NetworkInterfaces.h).
std::optional<std::string> routeSourceFor(std::string_view remote, std::string_view local) {
    auto address = NetAddress::parse(remote);
    if (!address || !address->zoneResolved()) return std::nullopt;
    NetParameters parameters;
    if (!local.empty()) parameters.requiredLocalEndpointHost = std::string(local);
    const auto source = socketsetup::routeSource(*address, parameters, {});
    if (!source) return std::nullopt;
    return source->text();
}

} // namespace lumivane
