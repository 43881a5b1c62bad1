#include "service/KGReceiverDiscovery.h"

#include "platform/MainThread.h"
#include "service/KGConnectionDiagnostics.h"

#include <netinet/in.h>

#include <algorithm>

namespace lumivane {

KGReceiverDiscovery::KGReceiverDiscovery(std::unique_ptr<ServiceBrowser> browser)
    : browser_(std::move(browser)) {
    browser_->setDelegate(this);
    startBrowsing();
}

KGReceiverDiscovery::~KGReceiverDiscovery() {
    alive_.reset();
    browser_->setDelegate(nullptr);
    browser_->stop();
    for (auto& [name, service] : services_) {
        service->stopMonitoring();
        service->stop();
    }
}

KGReceiverDiscovery::Subscription KGReceiverDiscovery::observe(std::function<void()> changed) {
    return observers_.add(std::move(changed));
}

void KGReceiverDiscovery::notify() {
    observers_.notify();
}

void KGReceiverDiscovery::startBrowsing() {
    browser_->searchForServices(kServiceType, kDomain);
}

void KGReceiverDiscovery::stop() {
    browser_->stop();
    for (auto& [name, service] : services_) {
        service->stopMonitoring();
        service->stop();
    }
    services_.clear();
    receivers_.clear();
    notify();
}

void KGReceiverDiscovery::onMain(std::function<void(KGReceiverDiscovery&)> work) {
    if (isMainThread()) {
        work(*this);
        return;
    }
    runOnMain([alive = std::weak_ptr<KGReceiverDiscovery*>(alive_), work = std::move(work)] {
        if (auto self = alive.lock()) work(**self);
    });
}

void KGReceiverDiscovery::didFindService(const ServicePtr& service, bool moreComing) {
    onMain([service, moreComing](KGReceiverDiscovery& self) {
        self.services_[service->name()] = service;
        service->resolve(kResolveTimeout);
        if (!moreComing) self.notify();
    });
}

void KGReceiverDiscovery::didRemoveService(const ServicePtr& service, bool moreComing) {
    onMain([service, moreComing](KGReceiverDiscovery& self) {
        self.removeService(service);
        if (!moreComing) self.notify();
    });
}

void KGReceiverDiscovery::didResolveAddress(const ServicePtr& service) {
    onMain([service](KGReceiverDiscovery& self) {
        self.upsertReceiver(service, std::nullopt);
        service->startMonitoring();
    });
}

void KGReceiverDiscovery::didNotResolve(const ServicePtr& service) {
    onMain([service](KGReceiverDiscovery& self) {
        // Without TXT data there is nothing to list; the failure itself is not reported.
        if (service->txtRecordData()) self.upsertReceiver(service, std::nullopt);
    });
}

void KGReceiverDiscovery::didUpdateTXTRecordData(const ServicePtr& service,
                                                 const std::vector<uint8_t>& data) {
    onMain([service, data](KGReceiverDiscovery& self) { self.upsertReceiver(service, data); });
}

void KGReceiverDiscovery::upsertReceiver(const ServicePtr& service,
                                         const std::optional<std::vector<uint8_t>>& txtData) {
    auto data = txtData ? txtData : service->txtRecordData();
    if (!data) return;
    const auto blocks = service->addresses();
    KGReceiverAdvertisement advertisement{
        service->name(),
        service->hostName(),
        TXTRecord::dictionary(*data),
        KGReceiverRecords::resolvedAddresses(blocks, AF_INET),
        KGReceiverRecords::resolvedAddresses(blocks, AF_INET6),
    };
    auto record = KGReceiverRecords::make(
        advertisement, [] { return KGConnectionDiagnostics::currentCableBridgeIPv6Interfaces(); });
    if (!record) return;
    KGReceiverRecords::upsert(receivers_, std::move(*record));
    notify();
}

void KGReceiverDiscovery::removeService(const ServicePtr& service) {
    const std::string name = service->name();
    if (auto stored = services_.find(name); stored != services_.end()) {
        stored->second->stopMonitoring();
        services_.erase(stored);
    }
    service->stopMonitoring();
    std::erase_if(receivers_, [&](const KGDiscoveredReceiver& record) { return record.serviceName == name; });
}

} // namespace lumivane
