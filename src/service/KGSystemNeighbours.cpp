#include "service/KGSystemNeighbours.h"

#include "platform/ServiceBrowser.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGReceiverDiscovery.h"

namespace lumivane {

KGSystemNeighbours::KGSystemNeighbours(std::unique_ptr<ServiceBrowser> browser)
    : browser_(std::move(browser)) {}

KGSystemNeighbours::~KGSystemNeighbours() {
    subscriptions_.clear();
}

KGReceiverDiscovery& KGSystemNeighbours::ensureDiscovery() {
    if (!discovery_)
        discovery_ =
            std::make_unique<KGReceiverDiscovery>(browser_ ? std::move(browser_) : ServiceBrowser::make());
    return *discovery_;
}

void KGSystemNeighbours::subscribeToReceivers(
    std::function<void(const std::vector<KGDiscoveredReceiver>&)> onReceivers) {
    KGReceiverDiscovery& discovery = ensureDiscovery();
    auto deliver = std::make_shared<std::function<void(const std::vector<KGDiscoveredReceiver>&)>>(
        std::move(onReceivers));
    (*deliver)(discovery.receivers());
    KGReceiverDiscovery* source = &discovery;
    subscriptions_.push_back(discovery.observe([deliver, source] { (*deliver)(source->receivers()); }));
}

void KGSystemNeighbours::stopDiscovery() {
    ensureDiscovery().stop();
}

void KGSystemNeighbours::startDiscovery() {
    ensureDiscovery().startBrowsing();
}

bool KGSystemNeighbours::hasDirectCableInterface() const {
    return KGConnectionDiagnostics::hasDirectCableNow();
}

std::vector<KGLocalLinkInterface> KGSystemNeighbours::detectLocalInterfaces() const {
    return lumivane::detectLocalInterfaces();
}

} // namespace lumivane
