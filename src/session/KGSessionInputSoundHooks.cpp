#include "session/KGSessionInputSoundHooks.h"

#include "platform/Permissions.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGSessionServices.h"
#include "support/KGDisplayCapturePreset.h"

namespace lumivane {

std::shared_ptr<KGSessionInputSoundHooks>
KGSessionInputSoundHooks::install(KGDisplaySenderSession& session,
                                  std::shared_ptr<KGSessionCaptureHooks> inner,
                                  std::shared_ptr<EventSystem> events) {
    if (!inner) inner = std::make_shared<KGSessionCaptureHooks>();
    if (!events) events = EventSystem::shared();
    auto hooks = std::make_shared<KGSessionInputSoundHooks>(session, std::move(inner), std::move(events));
    session.setCaptureHooks(hooks);
    return hooks;
}

KGSessionInputSoundHooks* KGSessionInputSoundHooks::of(KGDisplaySenderSession& session) {
    return dynamic_cast<KGSessionInputSoundHooks*>(&session.captureHooks());
}

KGSessionInputSoundHooks::KGSessionInputSoundHooks(KGDisplaySenderSession& session,
                                                   std::shared_ptr<KGSessionCaptureHooks> inner,
                                                   std::shared_ptr<EventSystem> events)
    : session_(&session), inner_(std::move(inner)), events_(std::move(events)) {
    displayBounds_ = [events = events_](uint32_t) -> std::optional<EventRect> {
        auto displays = events->activeDisplayBounds();
        if (displays.empty()) return std::nullopt;
        return displays.front();
    };

    KGInputInjector::Host input;
    input.role = [this] { return session_ ? session_->inputControlRole() : KGInputControlRole::off; };
    input.linkSecure = [this] {
        return session_ && session_->qelLink() && session_->qelLink()->mode() == QELSecureLink::Mode::secure;
    };
    input.bindings = [this] { return session_ ? session_->inputBindings() : std::vector<KGInputBinding>{}; };
    input.cursorDisplayID = [this] { return pointerRelay_ ? pointerRelay_->cursorDisplayID() : 0u; };
    input.debugDetailed = [this] { return session_ && session_->services().inputDebugDetailed(); };
    input.injectionTrusted = [] { return Permissions::shared()->granted(Permissions::Kind::accessibility); };
    input.debugLine = [this](const std::string& line) {
        if (session_) session_->services().enqueueInputDebugLine(line);
    };
    input.modifierBridge = [this](uint64_t flags) {
        if (modifierBridge_) modifierBridge_(flags);
    };
    Clock& clock = session.clock();
    injector_ = std::make_unique<KGInputInjector>(input, events_, clock);

    KGPointerRelay::Host pointer;
    pointer.isConnected = [this] { return session_ && session_->isConnected(); };
    pointer.isStreaming = [this] { return session_ && session_->isStreaming(); };
    pointer.inputRelayActive = [this] { return session_ && session_->inputRelayActive(); };
    pointer.receiverDrawsPointer = [this] { return receiverDrawsPointer(); };
    pointer.largeCursor = [this] { return session_ && session_->largeCursor(); };
    pointer.inputControlRole = input.role;
    pointer.frameSize = [this] {
        if (!session_) return std::pair<int64_t, int64_t>{0, 0};
        const auto& v = values(session_->capturePreset());
        return std::pair<int64_t, int64_t>{v.width, v.height};
    };
    pointer.displayBounds = [this](uint32_t id) { return displayBounds_(id); };
    pointer.sender = [this]() -> KGReceiverPointerSource::SendPacket {
        auto link = session_ ? session_->qelLink() : nullptr;
        if (!link) return nullptr;
        return [link](std::vector<uint8_t> packet) {
            link->send(std::move(packet), NetContentContext::defaultMessage, true,
                       NetSendCompletion::idempotent());
        };
    };
    pointerRelay_ = std::make_unique<KGPointerRelay>(pointer, events_, clock);

    // Read on the capture's thread: the flags are atomics of the session, the link a copy.
    auto* raw = &session; // the session owns these hooks and outlives them
    KGSoundRelay::Host sound;
    sound.audioEnabled = [raw] { return raw->audioEnabled(); };
    sound.audioAddonAvailable = [raw] { return raw->audioAddonAvailable(); };
    sound.link = [this] { return currentLink(); };
    soundRelay_ = std::make_unique<KGSoundRelay>(sound);

    KGAuxiliaryAudio::Host aux;
    aux.captureEpoch = [this] { return session_ ? session_->capture().qelCaptureEpoch : 0; };
    // The sound capture is the only sound on either capture path: any running picture counts.
    aux.captureRunning = [this] { return session_ && session_->isStreaming(); };
    aux.soundWanted = [raw] { return raw->audioEnabled() && raw->audioAddonAvailable(); };
    aux.processAudio = [this](const AudioSampleBuffer& buffer) { soundRelay_->processAudio(buffer); };
    aux.changed = [this] {
        if (!session_) return;
        Q_EMIT session_->objectWillChange();
        session_->capture().qelCapturingAudio = auxiliaryAudio_->qelCapturingAudio();
        Q_EMIT session_->changed();
    };
    auxiliaryAudio_ = std::make_unique<KGAuxiliaryAudio>(aux, clock);
}

KGSessionInputSoundHooks::~KGSessionInputSoundHooks() {
    cableTest_.reset();
    auxiliaryAudio_.reset();
    pointerRelay_.reset();
}

std::shared_ptr<QELSecureLink> KGSessionInputSoundHooks::currentLink() const {
    std::lock_guard lock(linkLock_);
    return soundLink_;
}

void KGSessionInputSoundHooks::setDisplayBounds(std::function<std::optional<EventRect>(uint32_t)> bounds) {
    if (bounds) displayBounds_ = std::move(bounds);
}

bool KGSessionInputSoundHooks::receiverDrawsPointer() const {
    if (!session_ || !session_->activeProfile() || session_->activeProfile()->cursorImage != true)
        return false;
    return UserDefaults::standard().boolValue(kReceiverDrawnPointerKey).value_or(true);
}

bool KGSessionInputSoundHooks::hidesPointerInCapture(KGInputControlRole role) const {
    const bool large = session_ && session_->largeCursor();
    return large || (receiverDrawsPointer() && role != KGInputControlRole::senderMaster);
}

void KGSessionInputSoundHooks::applyCursorOverlayMode() {
    if (!session_) return;
    if (session_->inputRelayActive()) {
        pointerRelay_->stopCursorUpdates();
        pointerRelay_->sendHiddenCursorPacketIfNeeded();
        return;
    }
    if (hidesPointerInCapture(session_->inputControlRole()) && session_->isStreaming() &&
        pointerRelay_->cursorDisplayID() != 0)
        pointerRelay_->startCursorUpdates(pointerRelay_->cursorDisplayID());
}

void KGSessionInputSoundHooks::startCableTest(KGDisplaySenderSession& session) {
    if (!KGCableTest::shouldStart(session.isCableTesting(), session.isConnected(), session.receiverIP()))
        return;
    session.setCableTesting(true);
    session.setCableTestResult(std::nullopt);
    session.setCableTestConnection(true);
    session.connect();
}

void KGSessionInputSoundHooks::handleDisplayProfile(KGDisplaySenderSession& session,
                                                    const KGMonitorDisplayProfile& profile) {
    {
        std::lock_guard lock(linkLock_);
        soundLink_ = session.qelLink();
    }
    if (session.isCableTestConnection()) return performCableTest(session);
    inner_->handleDisplayProfile(session, profile);
}

void KGSessionInputSoundHooks::performCableTest(KGDisplaySenderSession& session) {
    session.setStatus(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::testingCable));
    QPointer<KGDisplaySenderSession> weak(&session);
    cableTest_ = KGCableTest::perform(
        session.qelLink(),
        [weak](const KGCableTest::Outcome& outcome) {
            auto* self = weak.data();
            if (!self || !self->isCableTestConnection()) return;
            if (outcome.gigabitsPerSecond) {
                self->setCableTestResult(outcome.gigabitsPerSecond);
                self->setCableTestConnection(false);
                self->setCableTesting(false);
                self->stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), true,
                           KGDisplaySenderSession::kReasonInternalStop);
            } else {
                logPlain("Lumivane: cable test failed: " + outcome.error);
                self->stop(KGDisplaySenderStatusState::connectionFailed(outcome.error), true,
                           KGDisplaySenderSession::kReasonInternalStop);
            }
        },
        cableTestOptions_, session.clock());
}

void KGSessionInputSoundHooks::stopCapture(KGDisplaySenderSession& session) {
    pointerRelay_->stopCursorUpdates();
    auxiliaryAudio_->stop();
    {
        std::lock_guard lock(linkLock_);
        soundLink_.reset();
    }
    inner_->stopCapture(session);
}

void KGSessionInputSoundHooks::releaseInjectedInput(KGDisplaySenderSession& session) {
    injector_->sessionStopped();
    inner_->releaseInjectedInput(session);
}

void KGSessionInputSoundHooks::applyIncomingInputEvent(KGDisplaySenderSession& session,
                                                       const KGMonitorInputEvent& event,
                                                       std::span<const uint8_t> payload) {
    injector_->applyIncomingInputEvent(event, payload);
    inner_->applyIncomingInputEvent(session, event, payload);
}

void KGSessionInputSoundHooks::switchSpace(KGDisplaySenderSession& session, int direction) {
    injector_->switchSpace(direction);
    inner_->switchSpace(session, direction);
}

void KGSessionInputSoundHooks::inputControlRoleChanged(KGDisplaySenderSession& session,
                                                       KGInputControlRole oldRole) {
    const auto newRole = session.inputControlRole();
    if ((oldRole == KGInputControlRole::senderMaster) != (newRole == KGInputControlRole::senderMaster))
        applyCursorOverlayMode();
    injector_->roleChanged(newRole);
    // Whether the overlay changed, and so whether capture restarts, is the inner hooks' call.
    inner_->inputControlRoleChanged(session, oldRole);
}

} // namespace lumivane
