// The receive loop: bytes off the connection, cut into packets on the main thread, routed by the
// secure link's mode and dispatched by type.
#include "session/KGDisplaySenderSession.h"

#include "link/KGMonitorProtocol.h"
#include "platform/SerialQueue.h"
#include "session/KGSessionServices.h"
#include "session/KGSessionText.h"
#include "support/KGDisplaySenderL10n.h"
#include "support/QELLog.h"

namespace lumivane {

namespace {
bool isHandshake(uint8_t byte) {
    return (byte >= 0x50 && byte <= 0x58) || byte == wireByte(KGMonitorPacketType::secureFailure);
}

std::string decimal(std::optional<int64_t> value) {
    return std::to_string(value.value_or(0));
}
} // namespace

void KGDisplaySenderSession::receiveLoop(const std::shared_ptr<NetConnection>& connection) {
    QPointer<KGDisplaySenderSession> weak(this);
    // The completion keeps the connection: a chunk that is still on its way is handled (or found
    // stale) on the main thread.
    connection->receive(1, kMaxReceiveLength,
                        [weak, connection](std::optional<std::vector<uint8_t>> data, NetContentContext,
                                           bool isComplete, std::optional<NetError> error) {
                            runOnMain(
                                [weak, connection, data = std::move(data), isComplete, error]() mutable {
                                    if (auto* self = weak.data())
                                        self->received(connection, std::move(data), isComplete, error);
                                });
                        });
}

void KGDisplaySenderSession::received(const std::shared_ptr<NetConnection>& connection,
                                      std::optional<std::vector<uint8_t>> data, bool isComplete,
                                      std::optional<NetError> error) {
    if (!connection_ || connection_ != connection) return;
    if (data && !data->empty()) {
        recvBuffer_.append(*data);
        drainPackets();
        // A large record's storage goes now rather than with the next bytes.
        if (recvBuffer_.empty()) recvBuffer_.clear();
    }
    if (!error && !isComplete) {
        // Issued even when the draining stopped the session: the completion then finds the
        // connection stale and the loop ends.
        receiveLoop(connection);
        return;
    }
    if (connection_ != connection) return;
    if (error) {
        setStatus(KGDisplaySenderStatusState::connectionClosed(error->localizedDescription()));
    } else if (statusState_.kind() == KGDisplaySenderStatusState::Case::startingCapture) {
        setStatus(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::receiverClosedDuringCapture));
    } else if (statusState_.kind() == KGDisplaySenderStatusState::Case::captureActive) {
        setStatus(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::receiverClosedConnection));
    }
    internalStop();
}

void KGDisplaySenderSession::drainPackets() {
    for (;;) {
        auto drained = KGMonitorProtocol::drainPacket(recvBuffer_);
        if (drained.error) {
            const std::string description = drained.error->description();
            KGLog::connection().log("corrupt inbound stream (" + description + "); closing connection");
            recvBuffer_.clear();
            setStatus(KGDisplaySenderStatusState::connectionClosed(description));
            internalStop();
            return;
        }
        if (!drained.packet) return;
        // The payload views storage the packet keeps alive (and the buffer never touches again),
        // however the routing below changes the buffer or stops the session; a sealed record is
        // opened where it lies.
        auto packet = std::move(*drained.packet);
        // Once the buffer is empty the packet alone holds its storage, so a handler can free it.
        if (recvBuffer_.empty()) recvBuffer_.clear();
        auto inbound = qelInbound(packet.type, packet.writablePayload());
        if (!inbound) {
            if (!qelLink_) return;
            continue;
        }
        inbound->storage = std::move(packet.storage);
        if (!dispatch(*inbound)) return;
    }
}

std::optional<KGDisplaySenderSession::Inbound>
KGDisplaySenderSession::qelInbound(KGMonitorPacketType type, std::span<uint8_t> payload) {
    if (!qelLink_) return std::nullopt;
    auto link = qelLink_;
    const uint8_t byte = wireByte(type);
    if (isHandshake(byte)) {
        qelHelloTimeout_.stop();
        qelHandle(link->handle(byte, payload), link);
        return std::nullopt;
    }
    if (type == KGMonitorPacketType::sealedRecord) {
        auto record = link->openInPlace(payload);
        if (!record) {
            securityViolation("a record failed authentication");
            return std::nullopt;
        }
        // Handshake and nested records are never taken from inside a record.
        if ((record->type & 0xF0) == 0x50) return std::nullopt;
        auto inner = packetTypeFromByte(record->type);
        if (!inner) return std::nullopt;
        return Inbound{*inner, record->payload, nullptr};
    }
    switch (link->mode()) {
    case QELSecureLink::Mode::negotiating:
        qelLegacyReceiverDetected();
        return std::nullopt;
    case QELSecureLink::Mode::secure:
    case QELSecureLink::Mode::closed:
        securityViolation("an unsealed packet in an encrypted session");
        return std::nullopt;
    case QELSecureLink::Mode::plaintext:
        if (qel_sec_plaintext_allowed(byte, 0) == 0) return std::nullopt;
        return Inbound{type, payload, nullptr};
    }
    return std::nullopt;
}

void KGDisplaySenderSession::securityViolation(const std::string& error) {
    setQelSecurity(QELSecurityState::refused(QELSecurityRefusal::protocolError));
    setStatus(KGDisplaySenderStatusState::connectionFailed(error));
    internalStop();
}

bool KGDisplaySenderSession::dispatch(Inbound& packet) {
    switch (packet.type) {
    case KGMonitorPacketType::displayProfile:
        handleDisplayProfile(packet);
        return true;
    case KGMonitorPacketType::teardown:
        qelReceiveTeardown(packet.payload);
        return false;
    case KGMonitorPacketType::inputEvent:
        receivedInputEvent(packet.payload);
        return true;
    case KGMonitorPacketType::clipboard:
        receivedClipboard(packet);
        return true;
    case KGMonitorPacketType::displayTweaks:
        if (auto tweaks = KGMonitorDisplayTweaks::decode(packet.payload)) applyReportedDisplayTweaks(*tweaks);
        return true;
    default:
        return true;
    }
}

void KGDisplaySenderSession::handleDisplayProfile(Inbound& packet) {
    // Only the first profile of a connection is acted upon.
    if (activeProfile_) return;
    auto profile = KGMonitorDisplayProfile::decode(packet.payload);
    packet.release();
    if (!profile) return;
    // Sizes and rates go on to the display system: one the platform cannot take is refused here.
    if (!qelProfileIsUsable(*profile)) {
        KGLog::connection().log(
            "connect: display profile ignored: panel " + std::to_string(profile->panelWidth) + "x" +
            std::to_string(profile->panelHeight) + ", mode " + std::to_string(profile->modeWidth) + "x" +
            std::to_string(profile->modeHeight) + ", refresh rate " + std::to_string(profile->refreshRate));
        return;
    }
    // Kept once, by moving: the receiver's name may be large.
    activeProfile_ = std::move(*profile);
    profile.reset();
    const auto& active = *activeProfile_;
    if (active.supportsHEVCDecode) receiverSupportsHEVCDecodeHint_ = active.supportsHEVCDecode;
    if (active.inputMonitoringTrusted) receiverInputMonitoringTrustedHint_ = active.inputMonitoringTrusted;
    if (active.accessibilityTrusted) receiverAccessibilityTrustedHint_ = active.accessibilityTrusted;
    setReceiverSupportsNightShift(active.supportsNightShift.value_or(false));
    setReceiverSupportsTrueTone(active.supportsTrueTone.value_or(false));
    publish(receiverPanelText_, KGDisplaySenderL10n::receiverSummary(active, language_));
    sendHello();
    sendInputControlModeUpdate();
    sendBrightnessUpdate();
    sendVolumeUpdate();
    // A send that failed may have stopped the session, and the profile with it.
    if (activeProfile_) captureHooks_->handleDisplayProfile(*this, *activeProfile_);
}

void KGDisplaySenderSession::receivedInputEvent(std::span<const uint8_t> payload) {
    if (inputControlRole_ != KGInputControlRole::receiverMaster) return;
    auto event = KGMonitorInputEvent::decode(payload);
    if (!event) return;
    const uint64_t count = ++receivedInputEventCount_;
    if (services_->inputDebugDetailed()) {
        if (count <= 20 || count % 100 == 0)
            services_->enqueueInputDebugLine(
                "sender received #" + std::to_string(count) + " kind=" + logSafeField(event->kind) +
                " dx=" + decimal(event->dx) + " dy=" + decimal(event->dy) + " sx=" + decimal(event->scrollX) +
                " sy=" + decimal(event->scrollY) + " key=" + std::to_string(event->keyCode.value_or(0)));
    } else {
        services_->countReceivedInputEvent();
    }
    const std::string& kind = event->kind;
    if (kind == "switchPrevTarget" || kind == "switchNextTarget") {
        captureHooks_->releaseInjectedInput(*this);
        if (onRemoteSwitchRequest) onRemoteSwitchRequest(kind == "switchPrevTarget" ? -1 : 1);
    } else if (kind == "switchPrevSpace" || kind == "switchNextSpace") {
        captureHooks_->releaseInjectedInput(*this);
        captureHooks_->switchSpace(*this, kind == "switchPrevSpace" ? -1 : 1);
    } else if (kind == "deactivateInputControl") {
        captureHooks_->releaseInjectedInput(*this);
        if (onRemoteDeactivateInputRequest) onRemoteDeactivateInputRequest();
    } else {
        captureHooks_->applyIncomingInputEvent(*this, *event, payload);
    }
}

void KGDisplaySenderSession::receivedClipboard(Inbound& packet) {
    const bool taken = qelLink_ && inputControlRole_ == KGInputControlRole::receiverMaster &&
                       qelLink_->mode() == QELSecureLink::Mode::secure;
    auto clipboard = KGMonitorClipboard::decode(packet.payload);
    const size_t payloadSize = packet.payload.size();
    packet.release();
    if (taken) {
        if (!clipboard) return;
        const std::string sizeClass = clipboardSizeClass(clipboard->text.size());
        services_->putOnPasteboard(std::move(clipboard->text), id());
        QELLog::note("[qel] clipboard: took " + sizeClass + " from the iMac");
        return;
    }
    const size_t size = clipboard ? clipboard->text.size() : payloadSize;
    QELLog::note("[qel] clipboard: left the iMac's " + clipboardSizeClass(size) +
                 " (only taken while the iMac controls, encrypted)");
}

void KGDisplaySenderSession::internalStop() {
    stop(std::nullopt, true, kReasonInternalStop, nullptr);
}

} // namespace lumivane
