#pragma once
#include "platform/NetworkInterfaces.h"
#include "platform/ObserverList.h"

class QSocketNotifier;

namespace lumivane {

class RouteWatcher;

// getifaddrs for the address list, the kernel's link table with driver queries for the ports, their
// hardware kind, their bridge and the default route (all of this network namespace's own, unlike a
// sysfs mounted elsewhere), and an rtnetlink socket (the one NetConnection watches routes with) for
// link and address changes.
class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    LinuxNetworkInterfaces();
    ~LinuxNetworkInterfaces() override;

    std::optional<std::vector<InterfaceAddress>> addresses() override;
    std::vector<NetworkPort> ports() override;
    Subscription observeChanges(std::function<void()> changed) override;

    // Wi-Fi when the driver answers wireless requests, a bridge when the bridge driver runs it,
    // Ethernet for any other Ethernet-framed link (Thunderbolt networking included, as the
    // system lists Thunderbolt ports as Ethernet).
    static NetworkPort::Type portType(const std::string& name);

private:
    // False when no change socket can be opened.
    bool startWatching();
    void notify();

    std::unique_ptr<RouteWatcher> watcher_;
    std::unique_ptr<QSocketNotifier> notifier_;
    ObserverList observers_;
};

} // namespace lumivane
