#pragma once
#include "platform/ObserverList.h"
#include "platform/ServiceBrowser.h"
#include "service/KGDiscoveredReceiver.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

// Browses for receivers' DNS-SD advertisements, resolves each one, watches the TXT records of a
// bounded number of them, and publishes one record per receiver. Lives on the main thread;
// reports arriving on another thread are queued to it and dropped once the discovery is gone.
// The service owns one for the life of the app and republishes its list.
//
// Anyone on the network can advertise, so what one advert costs is bounded: each record goes in
// its place in the sorted list, observers hear of any number of changes once per event-loop turn,
// the list holds at most kMaxReceivers (the receivers sessions selected always get in), and at
// most kMaxWatched services have their TXT record watched, the selected ones first.
class KGReceiverDiscovery final : private ServiceBrowser::Delegate {
public:
    static constexpr const char* kServiceType = "_kestrelgate._tcp.";
    static constexpr const char* kDomain = "local.";
    static constexpr std::chrono::milliseconds kResolveTimeout{5000};
    static constexpr size_t kMaxReceivers = 256;
    static constexpr size_t kMaxWatched = 16;

    using Subscription = std::shared_ptr<void>;

    // Starts browsing at once.
    explicit KGReceiverDiscovery(std::unique_ptr<ServiceBrowser> browser = ServiceBrowser::make());
    ~KGReceiverDiscovery() override;
    KGReceiverDiscovery(const KGReceiverDiscovery&) = delete;
    KGReceiverDiscovery& operator=(const KGReceiverDiscovery&) = delete;

    const std::vector<KGDiscoveredReceiver>& receivers() const { return receivers_; }

    // Called in the event-loop turn after the list changed (and after a batch of found or removed
    // services), once however many changes the turn brought, until the subscription is released.
    Subscription observe(std::function<void()> changed);

    // Stops the browse and every resolution and TXT watch, forgets the services, empties the list.
    void stop();
    // A new search on the same browser: after stop(), this is the restart.
    void startBrowsing();

    // The receivers sessions have selected, as stored identities in any form
    // KGDiscoveredReceiver::matchesPersistedIdentity accepts.
    void setSelectedReceivers(std::vector<std::string> identities);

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
    bool isSelected(const KGDiscoveredReceiver& record) const;
    // Lists services left out while the list was full, oldest first, as room allows (selected
    // ones whatever the room).
    void admitLeftOut(bool onlySelected);
    void forgetLeftOut(const std::string& serviceName);
    void scheduleNotify();
    // The turn's one notification, after choosing the watched services.
    void flush();
    void chooseWatched();

    std::unique_ptr<ServiceBrowser> browser_;
    std::map<std::string, ServicePtr> services_;
    std::vector<KGDiscoveredReceiver> receivers_;
    std::vector<std::string> selected_;
    std::vector<std::string> watched_;        // service names, in the order their watches started
    std::map<uint64_t, std::string> leftOut_; // by arrival
    std::map<std::string, uint64_t> leftOutArrival_;
    uint64_t arrivals_ = 0;
    bool reportedFull_ = false;
    bool notifyPending_ = false;
    ObserverList observers_;
    std::shared_ptr<KGReceiverDiscovery*> alive_ = std::make_shared<KGReceiverDiscovery*>(this);
};

} // namespace lumivane
