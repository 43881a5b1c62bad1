#include "platform/linux/LinuxNetworkInterfaces.h"

#include "platform/linux/KernelLinkTable.h"
#include "platform/linux/RouteWatcher.h"

#include <QSocketNotifier>

#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace lumivane {

LinuxNetworkInterfaces::LinuxNetworkInterfaces() = default;

LinuxNetworkInterfaces::~LinuxNetworkInterfaces() = default;

std::optional<std::vector<InterfaceAddress>> LinuxNetworkInterfaces::addresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        InterfaceAddress item;
        item.name = entry->ifa_name ? entry->ifa_name : "";
        item.flags = entry->ifa_flags;
        if (entry->ifa_addr) {
            const int family = entry->ifa_addr->sa_family;
            const socklen_t length = family == AF_INET    ? sizeof(sockaddr_in)
                                     : family == AF_INET6 ? sizeof(sockaddr_in6)
                                                          : 0;
            if (length > 0) {
                std::memcpy(&item.address, entry->ifa_addr, length);
                item.addressLength = length;
            }
        }
        out.push_back(std::move(item));
    }
    ::freeifaddrs(list);
    return out;
}

NetworkPort::Type LinuxNetworkInterfaces::portType(const std::string& name) {
    if (name.size() >= IFNAMSIZ) return NetworkPort::Type::other;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return NetworkPort::Type::other;
    NetworkPort::Type type = NetworkPort::Type::other;
    // The wireless-extensions name request (SIOCGIWNAME from linux/wireless.h, whose headers clash
    // with net/if.h): only Wi-Fi drivers answer it. Its reply fits an ifreq.
    constexpr unsigned long kWirelessName = 0x8B01;
    ifreq wireless{};
    std::strncpy(wireless.ifr_name, name.c_str(), IFNAMSIZ - 1);
    ethtool_drvinfo driver{};
    driver.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&driver);
    if (::ioctl(fd, kWirelessName, &wireless) == 0) {
        type = NetworkPort::Type::wifi;
    } else if (::ioctl(fd, SIOCETHTOOL, &request) == 0 && std::strcmp(driver.driver, "bridge") == 0) {
        type = NetworkPort::Type::bridge;
    } else {
        ifreq hardware{};
        std::strncpy(hardware.ifr_name, name.c_str(), IFNAMSIZ - 1);
        if (::ioctl(fd, SIOCGIFHWADDR, &hardware) == 0 && hardware.ifr_hwaddr.sa_family == ARPHRD_ETHER)
            type = NetworkPort::Type::ethernet;
    }
    ::close(fd);
    return type;
}

std::vector<NetworkPort> LinuxNetworkInterfaces::ports() {
    std::vector<NetworkPort> out;
    if (auto links = KernelLinkTable::links()) {
        const auto defaultRoute = KernelLinkTable::defaultRouteLinks();
        auto nameOf = [&](int index) {
            for (const auto& link : *links)
                if (link.index == index) return link.name;
            return std::string();
        };
        for (const auto& link : *links) {
            NetworkPort port{link.name, portType(link.name)};
            port.physical = link.kind.empty() && port.type != NetworkPort::Type::other;
            if (link.master > 0) port.master = nameOf(link.master);
            port.holdsDefaultRoute =
                std::find(defaultRoute.begin(), defaultRoute.end(), link.index) != defaultRoute.end();
            out.push_back(std::move(port));
        }
        return out;
    }
    // Without the link table the kinds are still known; what each port holds is not.
    struct if_nameindex* names = ::if_nameindex();
    if (!names) return out;
    for (struct if_nameindex* entry = names; entry->if_index != 0 && entry->if_name; ++entry)
        out.push_back({entry->if_name, portType(entry->if_name)});
    ::if_freenameindex(names);
    return out;
}

NetworkInterfaces::Subscription LinuxNetworkInterfaces::observeChanges(std::function<void()> changed) {
    if (!startWatching()) return nullptr;
    return observers_.add(std::move(changed));
}

bool LinuxNetworkInterfaces::startWatching() {
    if (notifier_) return true;
    auto watcher = std::make_unique<RouteWatcher>();
    if (watcher->fd() < 0) return false; // no netlink here: reads still work, changes go unseen
    watcher_ = std::move(watcher);
    notifier_ = std::make_unique<QSocketNotifier>(watcher_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        if (watcher_->drain()) notify();
    });
    return true;
}

void LinuxNetworkInterfaces::notify() {
    if (observers_.notify() == 0) {
        // Nobody listens any more. The notifier is inside its own signal here, so it goes later.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
        watcher_.reset();
    }
}

} // namespace lumivane
