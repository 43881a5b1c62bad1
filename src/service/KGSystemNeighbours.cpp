#include "service/KGSystemNeighbours.h"

#include "input/KGInputRelayController.h"
#include "platform/Permissions.h"
#include "platform/ServiceBrowser.h"
#include "service/KGAddonStore.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGReceiverDiscovery.h"

namespace lumivane {

KGSystemNeighbours::KGSystemNeighbours(std::unique_ptr<ServiceBrowser> browser, KGAddonStore* addons)
    : browser_(std::move(browser)), addons_(addons) {}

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

void KGSystemNeighbours::setSelectedReceivers(std::vector<std::string> identities) {
    ensureDiscovery().setSelectedReceivers(std::move(identities));
}

bool KGSystemNeighbours::hasDirectCableInterface() const {
    return KGConnectionDiagnostics::hasDirectCableNow();
}

std::vector<KGLocalLinkInterface>
KGSystemNeighbours::detectLocalInterfaces(const std::vector<std::string>& receiverIPs) const {
    return lumivane::detectLocalInterfaces(receiverIPs);
}

std::optional<KGLocalLinkInterface> KGSystemNeighbours::interfaceReaching(const std::string& receiverIP,
                                                                          const std::string& localIP,
                                                                          KGTransportKind kind) const {
    return lumivane::interfaceReaching(receiverIP, localIP, kind);
}

KGAddonStore& KGSystemNeighbours::addons() const {
    return addons_ ? *addons_ : KGAddonStore::shared();
}

bool KGSystemNeighbours::isCapabilityEnabled(std::string_view capability) const {
    auto known = fromRawValue<KGAddonCapability>(capability);
    return known && addons().isCapabilityEnabled(*known);
}

void KGSystemNeighbours::refreshAddons() {
    addons().refresh();
}

std::vector<KGAddonRecord> KGSystemNeighbours::addonRecords() const {
    return addons().addons();
}

bool KGSystemNeighbours::isAddonEnabled(const KGAddonRecord& record) const {
    return addons().isEnabled(record);
}

std::optional<bool> KGSystemNeighbours::storedAddonChoice(const KGAddonRecord& record) const {
    const auto overrides = addons().enabledOverrides();
    const auto found = overrides.find(record.id());
    if (found == overrides.end()) return std::nullopt;
    return found->second;
}

void KGSystemNeighbours::setAddonEnabled(bool enabled, const KGAddonRecord& record) {
    addons().setEnabled(enabled, record);
}

void KGSystemNeighbours::subscribeToAddons(std::function<void()> onChange) {
    onChange();
    auto* store = &addons();
    QObject::connect(store, &KGAddonStore::addonsChanged, store, std::move(onChange));
}

KGPrivacyGrants KGSystemNeighbours::privacyGrants() const {
    const auto permissions = Permissions::shared();
    using Kind = Permissions::Kind;
    KGPrivacyGrants grants;
    grants.screenRecording = permissions->granted(Kind::screenRecording);
    grants.inputMonitoring = permissions->granted(Kind::inputMonitoring);
    grants.accessibility = permissions->granted(Kind::accessibility);
    grants.screenRecordingNotKnownYet = permissions->notKnownYet(Kind::screenRecording);
    grants.accessibilityNotKnownYet = permissions->notKnownYet(Kind::accessibility);
    return grants;
}

std::shared_ptr<KGInputRelayPort> KGSystemNeighbours::makeInputRelay() {
    return std::make_shared<KGInputRelayController>();
}

} // namespace lumivane
