#include "model/QELDurations.h"
#include "model/QELPhaseRules.h"
#include "model/QELSenderModel.h"
#include "model/QELStateText.h"

#include "platform/Clock.h"
#include "platform/Permissions.h"
#include "service/KGDisplaySenderService.h"
#include "support/QELLog.h"

namespace lumivane {

namespace {

bool showsActivity(const QELPhase& phase) {
    using K = QELPhase::Kind;
    return phase.kind() == K::connecting || phase.kind() == K::connected || phase.kind() == K::security;
}

} // namespace

void QELSenderModel::refresh() {
    if (!service_) return;
    ++refreshCount_;
    KGDisplaySenderService& service = *service_;
    syncRendering();
    const bool retrying = service.neighbours().continuousConnectLoopRunning();
    auto* s = session();
    if (wasRetrying_ && !retrying && !pausedUntilReplug && (!s || !s->qelReceiverUsesOwnDesktop())) {
        // The loop gave up (not because the receiver took its own desktop back): wait for a replug.
        QELLog::note("[qel] the engine stopped retrying; waiting for a replug");
        pausedUntilReplug = true;
    }
    wasRetrying_ = retrying;

    auto snapshot = engineState(service, retrying);
    if (hooks_.codeNoteRule) publish(codeNote_, hooks_.codeNoteRule(snapshot.security, codeNote_));
    snapshot.codeNote = codeNote_;
    heldFailure = QELPhaseRules::heldFailure(heldFailure, snapshot);
    publish(phase_, QELPhaseRules::phase(snapshot, heldFailure));

    if (hooks_.mainThreadWatch) hooks_.mainThreadWatch(showsActivity(phase_));
    logTransition(snapshot);
    if (hooks_.followPairing) hooks_.followPairing(snapshot.security);
    updateFirstConnection();
    if (hooks_.rememberShowingPicture) hooks_.rememberShowingPicture();
    if (hooks_.localMute) hooks_.localMute(soundOnlyOnIMac_ && isRelayingSound());
    applyInputRole(false);
    if (hooks_.watchForReplug) hooks_.watchForReplug();
    if (hooks_.updateScreenSharingWatch) hooks_.updateScreenSharingWatch();
    if (hooks_.startHeadlessPairingIfDue) hooks_.startHeadlessPairingIfDue();
}

void QELSenderModel::syncRendering() {
    auto* s = session();
    if (!s) return;
    const bool metal = hooks_.rendersWithMetal && hooks_.rendersWithMetal(receiverKey());
    s->setQelReceiverRenderer(std::string(metal ? "metal" : "opengl"));
}

QELEngineState QELSenderModel::engineState(KGDisplaySenderService& service, bool retrying) {
    if (clock_->wall() > staleFailureUntil) staleFailure.reset();
    const auto* s = session();
    std::optional<KGDisplaySenderStatusState> status;
    if (s) status = s->statusState();
    auto substituted = QELPhaseRules::substituteStaleFailure(staleFailure, status);
    if (!substituted.keepStale) staleFailure.reset();

    auto state = QELEngineState::of(s);
    state.status = substituted.status;
    state.hasPermission = hasScreenRecording(false);
    state.retrying = retrying;
    state.receivers = receivers(service);
    state.target = current(service);
    if (state.target && state.target->panelWidth) lastPanelWidth = state.target->panelWidth;
    state.notThunderboltCable = cableIsUSBOnly(service, state.target);
    return state;
}

std::vector<QELReceiver> QELSenderModel::receivers(const KGDisplaySenderService& service) const {
    return QELPhaseRules::receivers(service.discoveredReceivers());
}

std::optional<QELReceiver> QELSenderModel::current(const KGDisplaySenderService& service) const {
    std::optional<std::string> selected;
    if (!service.sessions().empty()) selected = service.sessions().front()->selectedReceiverID();
    return QELPhaseRules::target(service.discoveredReceivers(), selected);
}

bool QELSenderModel::cableIsUSBOnly(const KGDisplaySenderService& service,
                                    const std::optional<QELReceiver>& target) {
    const double now = uptime();
    const auto forget = [this] {
        usbOnlySince_.reset();
        return false;
    };
    if (service.sessions().empty() || !target) return forget();
    const KGDiscoveredReceiver* receiver = nullptr;
    for (const auto& r : service.discoveredReceivers())
        if (r.stableIdentity() == target->id) {
            receiver = &r;
            break;
        }
    if (!receiver) return forget();
    QELPhaseRules::CableFacts facts;
    facts.ipv4Interfaces = ipv4Interfaces_();
    facts.cableBridgeIPv6Interfaces = cableBridgeIPv6Interfaces_;
    facts.sessionOnThunderboltBridge =
        service.sessions().front()->transportKind() == KGTransportKind::thunderboltBridge;
    if (!QELPhaseRules::looksUSBOnly(*receiver, facts)) return forget();

    if (!usbOnlySince_) usbOnlySince_ = now;
    if (now - *usbOnlySince_ >= kUSBOnlyLatchSeconds) return true;
    if (!usbOnlyRecheck_.isActive()) {
        QPointer<QELSenderModel> weak(this);
        usbOnlyRecheck_.startOnce(
            nanosecondsOf(*usbOnlySince_ - now + kUSBOnlyLatchSeconds + kUSBOnlyRecheckSlackSeconds), [weak] {
                if (weak) weak->refreshSoon();
            });
    }
    return false;
}

bool QELSenderModel::hasScreenRecording(bool force) {
    const double now = uptime();
    const bool stale = force || !screenRecordingCheckedAt_ || now < *screenRecordingCheckedAt_ ||
                       now - *screenRecordingCheckedAt_ >= kPermissionCacheSeconds;
    if (stale) {
        screenRecordingAllowed_ = permissions_->granted(Permissions::Kind::screenRecording);
        screenRecordingCheckedAt_ = now;
    }
    return screenRecordingAllowed_;
}

void QELSenderModel::logTransition(const QELEngineState& engine) {
    const auto* s = session();
    std::string engineText = "none";
    if (!s) {
        engineWasDialing_ = false;
    } else {
        const auto& status = s->statusState();
        if (status.kind() == KGDisplaySenderStatusState::Case::connecting) {
            if (!engineWasDialing_) ++attempt_;
            engineWasDialing_ = true;
        } else {
            engineWasDialing_ = false;
        }
        engineText = textualForm(status);
    }
    const std::string line =
        "[qel] attempt " + std::to_string(attempt_) + ": engine=" + engineText +
        " streaming=" + textualForm(engine.isStreaming) + " firstFrame=" + textualForm(engine.hasFirstFrame) +
        " security=" + textualForm(engine.security) + " retrying=" + textualForm(engine.retrying) +
        ", phase=" + phase_.logName() + ", menu=\"" + QELStrings(false).status(phase_) + "\"";
    if (line == lastTransition_) return;
    lastTransition_ = line;
    QELLog::note(line);
}

void QELSenderModel::updateFirstConnection() {
    bool value = firstConnection_;
    switch (phase_.kind()) {
    case QELPhase::Kind::connecting:
        break;
    case QELPhase::Kind::connected:
        value = firstConnection_ || !setupFinished_;
        break;
    default:
        value = false;
        break;
    }
    publish(firstConnection_, value);
    if (value && !setupFinished_) {
        setSetupFinished(true);
        if (!launchAtLogin_ && !launchAtLoginNeedsApproval_ && !launchAtLoginUnavailable_ &&
            hooks_.setLaunchAtLogin)
            hooks_.setLaunchAtLogin(true);
    }
}

} // namespace lumivane
