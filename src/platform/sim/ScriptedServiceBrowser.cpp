#include "platform/sim/ScriptedServiceBrowser.h"

#include "platform/NetAddress.h"

namespace lumivane {

void ScriptedService::setAddresses(const std::vector<std::string>& literals) {
    addresses_.clear();
    for (const auto& literal : literals)
        if (auto address = NetAddress::parse(literal)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&address->storage);
            addresses_.emplace_back(bytes, bytes + address->length);
        }
}

void ScriptedService::setTXT(const std::vector<std::pair<std::string, std::string>>& entries) {
    txt_ = TXTRecord::data(entries);
}

void ScriptedServiceBrowser::searchForServices(const std::string& type, const std::string& domain) {
    searching_ = true;
    ++searches_;
    type_ = type;
    domain_ = domain;
}

std::shared_ptr<ScriptedService> ScriptedServiceBrowser::find(const std::string& name, bool moreComing) {
    auto service = std::make_shared<ScriptedService>(name);
    if (delegate_ && searching_) delegate_->didFindService(service, moreComing);
    return service;
}

void ScriptedServiceBrowser::remove(const std::shared_ptr<ScriptedService>& service, bool moreComing) {
    if (delegate_ && searching_) delegate_->didRemoveService(service, moreComing);
}

void ScriptedServiceBrowser::resolve(const std::shared_ptr<ScriptedService>& service) {
    if (delegate_ && !service->stopped) delegate_->didResolveAddress(service);
}

void ScriptedServiceBrowser::failResolve(const std::shared_ptr<ScriptedService>& service) {
    if (delegate_ && !service->stopped) delegate_->didNotResolve(service);
}

void ScriptedServiceBrowser::updateTXT(const std::shared_ptr<ScriptedService>& service,
                                       const std::vector<uint8_t>& data) {
    service->setTXTData(data);
    if (delegate_ && service->monitoring) delegate_->didUpdateTXTRecordData(service, data);
}

} // namespace lumivane
