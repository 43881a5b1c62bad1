#include "service/KGReceiverDiscovery.h"

#include "platform/MainThread.h"
#include "platform/UnifiedLog.h"
#include "service/KGConnectionDiagnostics.h"

#include <netinet/in.h>

#include <algorithm>

namespace lumivane {

namespace {

std::optional<KGDiscoveredReceiver> recordOf(const ServiceBrowser::ServicePtr& service,
                                             const std::optional<std::vector<uint8_t>>& txtData) {
    auto data = txtData ? txtData : service->txtRecordData();
    if (!data) return std::nullopt;
    const auto blocks = service->addresses();
    KGReceiverAdvertisement advertisement{
        service->name(),
        service->hostName(),
        TXTRecord::dictionary(*data),
        KGReceiverRecords::resolvedAddresses(blocks, AF_INET),
        KGReceiverRecords::resolvedAddresses(blocks, AF_INET6),
    };
    return KGReceiverRecords::make(
        advertisement, [] { return KGConnectionDiagnostics::currentCableBridgeIPv6Interfaces(); });
}

} // namespace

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

void KGReceiverDiscovery::scheduleNotify() {
    if (notifyPending_) return;
    notifyPending_ = true;
    runOnMain([alive = std::weak_ptr<KGReceiverDiscovery*>(alive_)] {
        if (auto self = alive.lock()) (*self)->flush();
    });
}

void KGReceiverDiscovery::flush() {
    notifyPending_ = false;
    chooseWatched();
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
    watched_.clear();
    leftOut_.clear();
    leftOutArrival_.clear();
    reportedFull_ = false;
    scheduleNotify();
}

void KGReceiverDiscovery::setSelectedReceivers(std::vector<std::string> identities) {
    if (identities == selected_) return;
    selected_ = std::move(identities);
    admitLeftOut(true);
    scheduleNotify();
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
        if (!moreComing) self.scheduleNotify();
    });
}

void KGReceiverDiscovery::didRemoveService(const ServicePtr& service, bool moreComing) {
    onMain([service, moreComing](KGReceiverDiscovery& self) {
        self.removeService(service);
        if (!moreComing) self.scheduleNotify();
    });
}

void KGReceiverDiscovery::didResolveAddress(const ServicePtr& service) {
    onMain([service](KGReceiverDiscovery& self) { self.upsertReceiver(service, std::nullopt); });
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

bool KGReceiverDiscovery::isSelected(const KGDiscoveredReceiver& record) const {
    return std::any_of(selected_.begin(), selected_.end(), [&](const std::string& identity) {
        return record.matchesPersistedIdentity(identity);
    });
}

void KGReceiverDiscovery::upsertReceiver(const ServicePtr& service,
                                         const std::optional<std::vector<uint8_t>>& txtData) {
    if (!services_.count(service->name())) return; // removed or stopped meanwhile
    auto record = recordOf(service, txtData);
    if (!record) return;
    const bool full = receivers_.size() >= kMaxReceivers;
    if (full && !KGReceiverRecords::indexOfSame(receivers_, *record) && !isSelected(*record)) {
        if (!reportedFull_) {
            reportedFull_ = true;
            logPlain("Lumivane: discovery lists at most " + std::to_string(kMaxReceivers) +
                     " receivers; further adverts wait for room");
        }
        if (!leftOutArrival_.count(service->name())) {
            leftOutArrival_[service->name()] = ++arrivals_;
            leftOut_[arrivals_] = service->name();
        }
        return;
    }
    forgetLeftOut(service->name());
    KGReceiverRecords::upsert(receivers_, std::move(*record));
    scheduleNotify();
}

void KGReceiverDiscovery::forgetLeftOut(const std::string& serviceName) {
    auto it = leftOutArrival_.find(serviceName);
    if (it == leftOutArrival_.end()) return;
    leftOut_.erase(it->second);
    leftOutArrival_.erase(it);
}

void KGReceiverDiscovery::admitLeftOut(bool onlySelected) {
    for (auto it = leftOut_.begin(); it != leftOut_.end();) {
        if (!onlySelected && receivers_.size() >= kMaxReceivers) break;
        const std::string name = it->second;
        auto service = services_.find(name);
        auto record = service == services_.end() ? std::nullopt : recordOf(service->second, std::nullopt);
        if (record && onlySelected && !isSelected(*record)) {
            ++it;
            continue;
        }
        it = leftOut_.erase(it);
        leftOutArrival_.erase(name);
        if (record) KGReceiverRecords::upsert(receivers_, std::move(*record));
    }
}

void KGReceiverDiscovery::removeService(const ServicePtr& service) {
    const std::string name = service->name();
    if (auto stored = services_.find(name); stored != services_.end()) {
        stored->second->stopMonitoring();
        services_.erase(stored);
    }
    service->stopMonitoring();
    std::erase(watched_, name);
    forgetLeftOut(name);
    std::erase_if(receivers_, [&](const KGDiscoveredReceiver& record) { return record.serviceName == name; });
    admitLeftOut(false);
}

void KGReceiverDiscovery::chooseWatched() {
    std::set<std::string> listed;
    for (const auto& record : receivers_)
        if (services_.count(record.serviceName)) listed.insert(record.serviceName);
    std::vector<std::string> chosen;
    auto choose = [&](const std::string& name) {
        if (chosen.size() < kMaxWatched && listed.count(name) &&
            std::find(chosen.begin(), chosen.end(), name) == chosen.end())
            chosen.push_back(name);
    };
    // The selected receivers first, then those watched already (no churn), then the list's order.
    for (const auto& record : receivers_)
        if (isSelected(record)) choose(record.serviceName);
    const size_t selectedCount = chosen.size();
    for (const auto& name : watched_)
        choose(name);
    for (const auto& record : receivers_)
        choose(record.serviceName);

    auto contains = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Watches start in this order, and the browser gives the room of the newest back first when
    // the daemon runs short: when a selected receiver joins, the others' watches start again
    // after its own.
    const std::vector<std::string> selected(chosen.begin(),
                                            chosen.begin() + static_cast<std::ptrdiff_t>(selectedCount));
    const bool selectedJoined = std::any_of(
        selected.begin(), selected.end(), [&](const std::string& name) { return !contains(watched_, name); });
    std::vector<std::string> running;
    for (const auto& name : watched_) {
        if (contains(chosen, name) && (!selectedJoined || contains(selected, name)))
            running.push_back(name);
        else if (auto service = services_.find(name); service != services_.end())
            service->second->stopMonitoring();
    }
    for (const auto& name : chosen)
        if (!contains(running, name)) services_.at(name)->startMonitoring();
    watched_ = std::move(chosen);
}

} // namespace lumivane
