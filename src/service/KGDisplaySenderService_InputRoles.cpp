// Add-on capabilities applied to the sessions, the input control roles across sessions and the
// one input relay armed for the session that controls its receiver.
#include "service/KGDisplaySenderService.h"

#include "link/QELSecureLink.h"
#include "platform/UnifiedLog.h"
#include "support/QELLog.h"

namespace lumivane {

void KGDisplaySenderService::normalizeAddonState() {
    const bool networkLink = neighbours_->isCapabilityEnabled("network-link");
    const bool audioRelay = neighbours_->isCapabilityEnabled("audio-relay");
    const bool inputDockstation = neighbours_->isCapabilityEnabled("input-dockstation");
    for (const auto& session : sessions_) {
        session->setAudioAddonAvailable(audioRelay);
        if (!networkLink && session->transportKind() == KGTransportKind::networkLink)
            session->setTransportKind(KGTransportKind::thunderboltBridge);
        if (!inputDockstation) {
            session->setInputControlRole(KGInputControlRole::off);
            session->setInputGestureMode(KGInputGestureMode::native);
        }
    }
    normalizeSessionInterfaces();
    updateInputRelayController();
    for (const auto& session : sessions_)
        if (session->isConnected()) session->sendInputControlModeUpdate();
}

std::vector<KGDisplaySenderService::SessionPointer> KGDisplaySenderService::switchCandidates() const {
    std::vector<SessionPointer> out;
    for (const auto& session : sessions_)
        if (session->isConnected() || session->isStreaming()) out.push_back(session);
    return out;
}

void KGDisplaySenderService::writeRoles(
    const std::function<KGInputControlRole(const KGDisplaySenderSession&)>& roleOf) {
    for (const auto& session : sessions_)
        session->setInputControlRole(roleOf(*session));
}

void KGDisplaySenderService::broadcastInputControlMode() {
    for (const auto& session : sessions_)
        if (session->isConnected()) session->sendInputControlModeUpdate();
    Q_EMIT objectWillChange();
}

void KGDisplaySenderService::setInputControlRole(KGInputControlRole role, KGDisplaySenderSession& target) {
    const std::string id = target.id();
    for (const auto& session : sessions_) {
        if (session->id() == id)
            session->setInputControlRole(role);
        else if (role != KGInputControlRole::off)
            session->setInputControlRole(KGInputControlRole::off);
    }
    updateInputRelayController();
    broadcastInputControlMode();
}

namespace {
// The candidate `step` places on from `index`, wrapping; direction 0 counts as forward.
size_t nextIndex(size_t index, size_t count, int direction) {
    const size_t step = direction < 0 ? count - 1 : 1;
    return (index + step) % count;
}
} // namespace

void KGDisplaySenderService::switchSenderMasterTarget(int direction) {
    const auto candidates = switchCandidates();
    if (candidates.size() < 2) return;
    auto current = std::find_if(candidates.begin(), candidates.end(), [](const SessionPointer& session) {
        return session->inputControlRole() == KGInputControlRole::senderMaster;
    });
    if (current == candidates.end()) return;
    const size_t index = static_cast<size_t>(current - candidates.begin());
    const SessionPointer next = candidates[nextIndex(index, candidates.size(), direction)];
    if (next == *current) return;
    writeRoles([&](const KGDisplaySenderSession& session) {
        return &session == next.get() ? KGInputControlRole::senderMaster : KGInputControlRole::off;
    });
    updateInputRelayController();
    broadcastInputControlMode();
}

void KGDisplaySenderService::switchReceiverMasterTarget(KGDisplaySenderSession& from, int direction) {
    // Only the receiver that holds control over a secure link may hand it on; any other request
    // would let a receiver take or move input control it was never given.
    const auto& link = from.qelLink();
    if (from.inputControlRole() != KGInputControlRole::receiverMaster || !link ||
        link->mode() != QELSecureLink::Mode::secure) {
        QELLog::note("[qel] input: ignored a request to switch control from " +
                     logSafeField(from.receiverIP()) + " (it does not hold control over a secure link)");
        return;
    }
    const auto candidates = switchCandidates();
    if (candidates.size() < 2) return;
    auto source = std::find_if(candidates.begin(), candidates.end(),
                               [&](const SessionPointer& session) { return session.get() == &from; });
    if (source == candidates.end()) return;
    const size_t index = static_cast<size_t>(source - candidates.begin());
    const SessionPointer next = candidates[nextIndex(index, candidates.size(), direction)];
    if (next.get() == &from) return;
    writeRoles([&](const KGDisplaySenderSession& session) {
        return &session == next.get() ? KGInputControlRole::receiverMaster : KGInputControlRole::off;
    });
    updateInputRelayController();
    broadcastInputControlMode();
}

void KGDisplaySenderService::updateInputRelayController() {
    updateClipboardMonitoring();
    SessionPointer target;
    if (neighbours_->isCapabilityEnabled("input-dockstation"))
        for (const auto& session : sessions_)
            if (session->inputControlRole() == KGInputControlRole::senderMaster) {
                target = session;
                break;
            }
    if (!target) {
        if (relayGestureMode_) inputRelay_->stop();
        relayTarget_.reset();
        relayGestureMode_.reset();
        return;
    }
    // Re-arming for the same target would drop keys held down right now.
    if (relayTarget_.lock() == target && relayGestureMode_ == target->inputGestureMode()) return;
    inputRelay_->stop();
    QPointer<KGDisplaySenderService> weak(this);
    KGInputRelayPort::Handlers handlers;
    handlers.gestureMode = target->inputGestureMode();
    handlers.handler = [weak, target](const KGMonitorInputEvent& event) {
        if (weak && target->isConnected()) target->sendInputEvent(event);
    };
    handlers.switchHandler = [weak](int direction) {
        if (weak) weak->switchSenderMasterTarget(direction);
    };
    std::weak_ptr<KGDisplaySenderSession> weakTarget = target;
    handlers.deactivateHandler = [weak, weakTarget] {
        auto session = weakTarget.lock();
        if (weak && session) weak->setInputControlRole(KGInputControlRole::off, *session);
    };
    inputRelay_->arm(std::move(handlers));
    relayTarget_ = target;
    relayGestureMode_ = target->inputGestureMode();
}

} // namespace lumivane
