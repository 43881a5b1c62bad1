#include "model/QELPhaseRules.h"

#include "model/QELReceiverNaming.h"
#include "model/QELStateText.h"
#include "platform/CaptureRefusal.h"
#include "platform/InterfaceNaming.h"

namespace lumivane::QELPhaseRules {

namespace {

using Status = KGDisplaySenderStatusState;
using SC = Status::Case;

// A failure status and the reason it shows; absent for statuses that are no failure.
std::optional<QELReason> failureReason(SC c) {
    switch (c) {
    case SC::connectionFailed:
        return QELReason::couldNotConnect;
    case SC::connectionClosed:
        return QELReason::cableOrReceiverGone;
    case SC::captureError:
    case SC::captureDesktopError:
    case SC::noShareableDisplay:
    case SC::virtualDisplayCreationFailed:
    case SC::hevcNoFrames:
    case SC::noFirstFrame:
        return QELReason::captureFailed;
    case SC::receiverClosedDuringCapture:
    case SC::receiverClosedConnection:
    case SC::receiverTerminatedSession:
        return QELReason::receiverQuit;
    default:
        return std::nullopt;
    }
}

QELPhase idle(const QELEngineState& e, std::optional<QELReason> held, QELFailureCause heldCause) {
    const auto& t = e.target;
    if (!e.retrying) {
        if (t) return QELPhase::ready(*t);
        if (e.receivers.size() >= 2) return QELPhase::choose(e.receivers);
        return QELPhase::searching();
    }
    if (held) return QELPhase::interrupted(t, *held, true, heldCause);
    if (!e.receivers.empty()) return QELPhase::connecting(t, QELStage::reaching);
    return QELPhase::interrupted(t, QELReason::cableOrReceiverGone, true);
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

bool needsPerson(const QELSecurityState& security) {
    using K = QELSecurityState::Kind;
    switch (security.kind()) {
    case K::needsCode:
    case K::locked:
    case K::refused:
    case K::legacyReceiver:
    case K::checkingCode:
    case K::wrongCode:
    case K::codeExpired:
        return true;
    default:
        return false;
    }
}

bool pairingQuestionOpen(const QELSecurityState& security) {
    return needsPerson(security) && security.kind() != QELSecurityState::Kind::checkingCode;
}

std::optional<QELReason> heldFailure(std::optional<QELReason> previous, const QELEngineState& engine) {
    if (!engine.retrying || engine.isStreaming || needsPerson(engine.security)) return std::nullopt;
    if (!engine.status) return previous;
    if (engine.status->kind() == SC::captureActive) return std::nullopt;
    if (auto reason = failureReason(engine.status->kind())) return reason;
    return previous;
}

QELFailureCause heldCause(QELFailureCause previous, std::optional<QELReason> held,
                          const QELEngineState& engine) {
    if (held != QELReason::captureFailed) return QELFailureCause::none;
    if (engine.status && failureReason(engine.status->kind()) == QELReason::captureFailed)
        return engine.captureCause;
    return previous;
}

QELFailureCause captureCause(std::string_view captureError) {
    switch (captureRefusalOf(captureError)) {
    case CaptureRefusal::cancelled:
        return QELFailureCause::shareCancelled;
    case CaptureRefusal::notAllowed:
        return QELFailureCause::shareNotAllowed;
    case CaptureRefusal::stoppedByDesktop:
        return QELFailureCause::shareStopped;
    case CaptureRefusal::none:
        break;
    }
    switch (captureLossOf(captureError)) {
    case CaptureLoss::castClosed:
        return QELFailureCause::shareStopped;
    case CaptureLoss::pipeWireGone:
        return QELFailureCause::pipeWireGone;
    case CaptureLoss::compositorSilent:
        return QELFailureCause::compositorSilent;
    case CaptureLoss::none:
        break;
    }
    return QELFailureCause::none;
}

QELPhase phase(const QELEngineState& e, std::optional<QELReason> held, QELFailureCause heldCause) {
    const auto& t = e.target;
    if (!e.hasPermission)
        return QELPhase::needsPermission(e.permissionUnanswered ? QELFailureCause::compositorSilent
                                                                : QELFailureCause::none);
    if (e.codeNote && e.security.kind() == QELSecurityState::Kind::negotiating && e.status &&
        (e.status->kind() == SC::connecting || e.status->kind() == SC::waitingDisplayProfile ||
         e.status->kind() == SC::testingCable))
        return QELPhase::security(t, *e.codeNote == QELCodeNote::wrong ? QELSecurityState::wrongCode()
                                                                       : QELSecurityState::codeExpired());
    if (needsPerson(e.security)) return QELPhase::security(t, e.security);
    if (e.receiverUsesOwnDesktop) return QELPhase::receiverUsesOwnDesktop(t);
    if (e.notThunderboltCable && !e.isConnected && !e.isStreaming)
        return QELPhase::interrupted(t, QELReason::notThunderboltCable, e.retrying);
    if (!e.status) return idle(e, held, heldCause);

    const bool streaming = e.isStreaming && e.hasFirstFrame;
    const SC c = e.status->kind();
    if (auto reason = failureReason(c)) {
        const QELFailureCause cause =
            *reason == QELReason::couldNotConnect
                ? (e.noLocalInterface ? QELFailureCause::noLocalInterface : QELFailureCause::none)
                : e.captureCause;
        return QELPhase::interrupted(t, *reason, e.retrying, cause);
    }
    switch (c) {
    case SC::connecting:
    case SC::testingCable:
        if (streaming) return QELPhase::connected(t);
        if (held && e.retrying) return QELPhase::interrupted(t, *held, true, heldCause);
        return QELPhase::connecting(t, QELStage::reaching);
    case SC::startingCapture:
    case SC::waitingDisplayProfile:
    case SC::creatingVirtualDisplay:
        return streaming ? QELPhase::connected(t) : QELPhase::connecting(t, QELStage::preparing);
    case SC::captureActive:
        return QELPhase::connected(t);
    case SC::captureStartedWaitingFirstFrame:
        return streaming ? QELPhase::connected(t) : QELPhase::connecting(t, QELStage::waitingForPicture);
    case SC::ready:
    case SC::stopped:
    case SC::receiverUsesOwnDesktop:
    default:
        if (streaming || e.isStreaming) return QELPhase::connected(t);
        if (e.isConnected) return QELPhase::connecting(t, QELStage::preparing);
        return idle(e, held, heldCause);
    }
}

std::vector<QELReceiver> receivers(const std::vector<KGDiscoveredReceiver>& discovered) {
    std::vector<QELReceiver> list;
    list.reserve(discovered.size());
    for (const auto& r : discovered) {
        QELReceiver receiver;
        receiver.id = r.stableIdentity();
        receiver.name = QELReceiverNaming::friendlyName(r.receiverName, r.serviceName, r.hostName);
        const auto panel = QELReceiverNaming::panelSize(r);
        receiver.detail = QELReceiverNaming::friendlyDetail(panel, r.panelSummary);
        if (panel) receiver.panelWidth = panel->width;
        receiver.supportsHEVC = r.supportsHEVCDecode;
        receiver.runsQEL = QELReceiverNaming::isQEL(r.receiverName, r.serviceName);
        list.push_back(std::move(receiver));
    }
    return list;
}

std::optional<QELReceiver> target(const std::vector<KGDiscoveredReceiver>& discovered,
                                  const std::optional<std::string>& selectedReceiverID) {
    const auto list = receivers(discovered);
    if (selectedReceiverID && !selectedReceiverID->empty()) {
        for (const auto& r : discovered) {
            if (!r.matchesPersistedIdentity(*selectedReceiverID)) continue;
            const std::string key = r.stableIdentity();
            for (const auto& entry : list)
                if (entry.id == key) return entry;
            break;
        }
    }
    if (list.size() == 1) return list.front();
    return std::nullopt;
}

StaleFailureOutcome substituteStaleFailure(const std::optional<std::string>& staleFailure,
                                           const std::optional<KGDisplaySenderStatusState>& status) {
    if (staleFailure && status && textualForm(*status) == *staleFailure)
        return {KGDisplaySenderStatusState::connecting(""), true};
    return {status, false};
}

bool looksUSBOnly(const KGDiscoveredReceiver& receiver, const CableFacts& facts) {
    std::string bridge = receiver.thunderboltIP;
    if (bridge.empty()) {
        if (startsWith(receiver.preferredIP, "169.254.") && receiver.preferredIP != receiver.usbIP)
            bridge = receiver.preferredIP;
        else
            bridge = receiver.thunderboltIPv6;
    }
    if (!bridge.empty() || receiver.usbIP.empty()) return false;
    bool directLink = false;
    bool bridgeLinkLocal = false;
    for (const auto& i : facts.ipv4Interfaces) {
        if (KGConnectionDiagnostics::isDirectLinkInterface(i.name, i.ip)) directLink = true;
        if (InterfaceNaming::isLinkLocalCableBridge(i.name, i.ip)) bridgeLinkLocal = true;
    }
    if (!directLink || !facts.sessionOnThunderboltBridge || bridgeLinkLocal) return false;
    return !(facts.cableBridgeIPv6Interfaces && !facts.cableBridgeIPv6Interfaces().empty());
}

} // namespace lumivane::QELPhaseRules
