#pragma once
#include "platform/NetworkInterfaces.h"
#include "platform/ObserverList.h"

namespace lumivane {

// Interface tables that a test writes: the address list (or a failing getifaddrs), the ports,
// and change notifications on demand (or none to be had).
class ScriptedNetworkInterfaces final : public NetworkInterfaces {
public:
    std::optional<std::vector<InterfaceAddress>> addresses() override { return addresses_; }
    std::vector<NetworkPort> ports() override { return ports_; }
    Subscription observeChanges(std::function<void()> changed) override {
        if (!watchable_) return nullptr;
        return observers_.add(std::move(changed));
    }

    void setAddresses(std::optional<std::vector<InterfaceAddress>> addresses) {
        addresses_ = std::move(addresses);
    }
    void setPorts(std::vector<NetworkPort> ports) { ports_ = std::move(ports); }
    // While false, changes cannot be watched, as without netlink.
    void setWatchable(bool watchable) { watchable_ = watchable; }
    // Calls every live observer, as a link or address change would.
    void notifyChanged() { observers_.notify(); }

private:
    std::optional<std::vector<InterfaceAddress>> addresses_ = std::vector<InterfaceAddress>{};
    std::vector<NetworkPort> ports_;
    bool watchable_ = true;
    ObserverList observers_;
};

} // namespace lumivane
