// The service's transports and local interfaces, and the plain forms of the add-on, input-role
// and clipboard steps the session list calls into; the add-on gating, the roles across sessions
// and the clipboard relay fill these in.
#include "service/KGDisplaySenderService.h"

#include "platform/Clock.h"

#include <set>

namespace lumivane {

std::vector<KGTransportKind> KGDisplaySenderService::availableTransportKinds() const {
    std::vector<KGTransportKind> kinds{KGTransportKind::thunderboltBridge};
    if (neighbours_->isCapabilityEnabled("network-link")) kinds.push_back(KGTransportKind::networkLink);
    return kinds;
}

std::vector<KGLocalLinkInterface> KGDisplaySenderService::availableInterfaces(KGTransportKind kind) const {
    std::vector<KGLocalLinkInterface> available;
    for (const auto& entry : localInterfaces_)
        if (entry.transportKind == kind) available.push_back(entry);
    return available;
}

std::optional<KGLocalLinkInterface>
KGDisplaySenderService::suggestedInterfaceForNewSession(KGTransportKind kind) const {
    auto available = availableInterfaces(kind);
    if (available.empty()) return std::nullopt;
    std::set<std::string> used;
    for (const auto& session : sessions_)
        if (session->transportKind() == kind && !session->localInterfaceIP().empty())
            used.insert(session->localInterfaceIP());
    for (const auto& entry : available)
        if (!used.contains(entry.ip)) return entry;
    return available.front();
}

void KGDisplaySenderService::normalizeSessionInterfaces() {
    for (const auto& session : sessions_) {
        const auto available = availableInterfaces(session->transportKind());
        std::string fallback;
        if (auto suggested = suggestedInterfaceForNewSession(session->transportKind()))
            fallback = suggested->ip;
        else if (!available.empty())
            fallback = available.front().ip;
        const std::string& current = session->localInterfaceIP();
        bool offered = std::any_of(available.begin(), available.end(),
                                   [&](const KGLocalLinkInterface& entry) { return entry.ip == current; });
        if (!current.empty() && offered) continue;
        session->setLocalInterfaceIP(fallback);
    }
}

void KGDisplaySenderService::transportDidChange(KGDisplaySenderSession& session) {
    const KGTransportKind kind = session.transportKind();
    std::string address;
    if (auto suggested = suggestedInterfaceForNewSession(kind))
        address = suggested->ip;
    else if (auto available = availableInterfaces(kind); !available.empty())
        address = available.front().ip;
    session.setLocalInterfaceIP(address);
    const KGServiceNeighbours& neighbours = *neighbours_;
    for (const auto& receiver : discoveredReceivers_) {
        if (!receiver.matchesPersistedIdentity(session.selectedReceiverID())) continue;
        session.setReceiverIP(
            receiver.ip(kind, {}, [&neighbours] { return neighbours.hasDirectCableInterface(); }));
        break;
    }
    announceChange();
}

void KGDisplaySenderService::refreshLocalInterfaces(bool restartDiscovery) {
    publish(localInterfaces_, neighbours_->detectLocalInterfaces());
    if (restartDiscovery) {
        qelDiscoveryRestartedAt_ = clock_->uptimeSeconds();
        neighbours_->stopDiscovery();
        neighbours_->startDiscovery();
    }
    normalizeSessionInterfaces();
    announceChange();
}

void KGDisplaySenderService::normalizeAddonState() {
    const bool audio = neighbours_->isCapabilityEnabled("audio-relay");
    for (const auto& session : sessions_)
        session->setAudioAddonAvailable(audio);
    normalizeSessionInterfaces();
    updateInputRelayController();
}

void KGDisplaySenderService::setInputControlRole(KGInputControlRole role, KGDisplaySenderSession& session) {
    session.setInputControlRole(role);
    updateInputRelayController();
}

void KGDisplaySenderService::updateInputRelayController() {}

void KGDisplaySenderService::switchReceiverMasterTarget(KGDisplaySenderSession& /*from*/, int /*direction*/) {
}

void KGDisplaySenderService::updateClipboardMonitoring() {}

} // namespace lumivane
