#pragma once
#include "platform/ObserverList.h"
#include "platform/ServiceBrowser.h"
#include "service/KGDiscoveredReceiver.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace lumivane {

// Browses for receivers' DNS-SD advertisements, resolves each one, keeps watching its TXT record,
// and publishes one record per receiver. Lives on the main thread; reports arriving on another
// thread are queued to it and dropped once the discovery is gone. The service owns one for the
// life of the app and republishes its list.
class KGReceiverDiscovery final : private ServiceBrowser::Delegate {
public:
    static constexpr const char* kServiceType = "_kestrelgate._tcp.";
    static constexpr const char* kDomain = "local.";
    static constexpr std::chrono::milliseconds kResolveTimeout{5000};

    using Subscription = std::shared_ptr<void>;

    // Starts browsing at once.
    explicit KGReceiverDiscovery(std::unique_ptr<ServiceBrowser> browser = ServiceBrowser::make());
    ~KGReceiverDiscovery() override;
    KGReceiverDiscovery(const KGReceiverDiscovery&) = delete;
    KGReceiverDiscovery& operator=(const KGReceiverDiscovery&) = delete;

    const std::vector<KGDiscoveredReceiver>& receivers() const { return receivers_; }

    // Called after every change of the list (and once per batch of found or removed services),
    // until the subscription is released.
    Subscription observe(std::function<void()> changed);

    // Stops the browse and every resolution and TXT watch, forgets the services, empties the list.
    void stop();
    // A new search on the same browser: after stop(), this is the restart.
    void startBrowsing();

private:
    using ServicePtr = ServiceBrowser::ServicePtr;

    void didFindService(const ServicePtr& service, bool moreComing) override;
    void didRemoveService(const ServicePtr& service, bool moreComing) override;
    void didResolveAddress(const ServicePtr& service) override;
    void didNotResolve(const ServicePtr& service) override;
    void didUpdateTXTRecordData(const ServicePtr& service, const std::vector<uint8_t>& data) override;

    // Runs now on the main thread, else queued there while the discovery lives.
    void onMain(std::function<void(KGReceiverDiscovery&)> work);
    void upsertReceiver(const ServicePtr& service, const std::optional<std::vector<uint8_t>>& txtData);
    void removeService(const ServicePtr& service);
    void notify();

    std::unique_ptr<ServiceBrowser> browser_;
    std::map<std::string, ServicePtr> services_;
    std::vector<KGDiscoveredReceiver> receivers_;
    ObserverList observers_;
    std::shared_ptr<KGReceiverDiscovery*> alive_ = std::make_shared<KGReceiverDiscovery*>(this);
};

} // namespace lumivane
