// The service's transports and local interfaces.
#include "service/KGDisplaySenderService.h"

#include "platform/Clock.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGSessionInterfaces.h"

#include <algorithm>

#include <set>

namespace lumivane {

namespace {
std::vector<KGSessionInterfaces::SessionLink>
sessionLinks(const std::vector<KGDisplaySenderService::SessionPointer>& sessions) {
    std::vector<KGSessionInterfaces::SessionLink> links;
    for (const auto& session : sessions)
        links.push_back({session->transportKind(), session->localInterfaceIP()});
    return links;
}
} // namespace

std::vector<KGTransportKind> KGDisplaySenderService::availableTransportKinds() const {
    return KGSessionInterfaces::availableTransportKinds(neighbours_->isCapabilityEnabled("network-link"));
}

std::vector<KGLocalLinkInterface> KGDisplaySenderService::availableInterfaces(KGTransportKind kind) const {
    return KGSessionInterfaces::availableInterfaces(localInterfaces_, kind);
}

bool KGDisplaySenderService::lacksLocalInterface(KGTransportKind kind) const {
    return KGSessionInterfaces::lacksLocalInterface(
        kind, localInterfaces_,
        [] { return !KGConnectionDiagnostics::currentCableBridgeIPv6Interfaces().empty(); },
        [this] { return neighbours_->hasDirectCableInterface(); });
}

std::optional<KGLocalLinkInterface>
KGDisplaySenderService::suggestedInterfaceForNewSession(KGTransportKind kind) const {
    return KGSessionInterfaces::suggestedInterfaceForNewSession(kind, localInterfaces_,
                                                                sessionLinks(sessions_));
}

void KGDisplaySenderService::normalizeSessionInterfaces() {
    const auto repairs =
        KGSessionInterfaces::normalizedSessionInterfaces(localInterfaces_, sessionLinks(sessions_));
    for (size_t i = 0; i < repairs.size() && i < sessions_.size(); ++i)
        if (repairs[i]) sessions_[i]->setLocalInterfaceIP(*repairs[i]);
}

void KGDisplaySenderService::transportDidChange(KGDisplaySenderSession& session) {
    auto found = std::find_if(sessions_.begin(), sessions_.end(),
                              [&](const SessionPointer& candidate) { return candidate.get() == &session; });
    if (found == sessions_.end()) return;
    const auto index = static_cast<size_t>(found - sessions_.begin());
    session.setLocalInterfaceIP(KGSessionInterfaces::localInterfaceAfterTransportChange(
        index, localInterfaces_, sessionLinks(sessions_)));
    const KGServiceNeighbours& neighbours = *neighbours_;
    if (auto address = KGSessionInterfaces::receiverIPAfterTransportChange(
            session.transportKind(), session.selectedReceiverID(), discoveredReceivers_,
            [&neighbours] { return neighbours.hasDirectCableInterface(); }))
        session.setReceiverIP(*address);
    announceChange();
}

void KGDisplaySenderService::noteSelectedReceivers() {
    std::vector<std::string> identities;
    for (const auto& session : sessions_)
        if (!session->selectedReceiverID().empty()) identities.push_back(session->selectedReceiverID());
    neighbours_->setSelectedReceivers(std::move(identities));
}

void KGDisplaySenderService::refreshLocalInterfaces(bool restartDiscovery) {
    // A bridge counts for the network where a receiver is reached through it.
    std::vector<std::string> receiverIPs;
    for (const auto& receiver : discoveredReceivers_)
        receiverIPs.push_back(receiver.networkIP);
    for (const auto& session : sessions_)
        receiverIPs.push_back(session->receiverIP());
    auto found = neighbours_->detectLocalInterfaces(receiverIPs);
    // A session live over an interface the inventory's rules leave out (an address outside the
    // private ranges, a direct cable's self-assigned one) streams over it all the same.
    for (const auto& session : sessions_) {
        if (!(session->isConnected() || session->isStreaming()) || session->receiverIP().empty()) continue;
        auto live = neighbours_->interfaceReaching(session->receiverIP(), session->localInterfaceIP(),
                                                   session->transportKind());
        const auto listed = [&](const KGLocalLinkInterface& interface) {
            return interface.id() == live->id();
        };
        if (live && std::none_of(found.begin(), found.end(), listed)) found.push_back(*live);
    }
    sortLocalInterfaces(found);
    publish(localInterfaces_, std::move(found));
    if (restartDiscovery) {
        qelDiscoveryRestartedAt_ = clock_->uptimeSeconds();
        neighbours_->stopDiscovery();
        neighbours_->startDiscovery();
    }
    normalizeSessionInterfaces();
    announceChange();
}

} // namespace lumivane

namespace lumivane {

void KGDisplaySenderService::noteLiveInterfaces() {
    bool newlyLive = false;
    for (const auto& session : sessions_) {
        if (!session->isConnected() && !session->isStreaming())
            sessionsSeenLive_.erase(session->id());
        else if (sessionsSeenLive_.insert(session->id()).second)
            newlyLive = true;
    }
    if (newlyLive) refreshLocalInterfaces(false);
}

} // namespace lumivane
