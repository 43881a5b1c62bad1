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
    ++flow_.refreshCount;
    KGDisplaySenderService& service = *service_;
    syncRendering();
    const bool retrying = service.neighbours().continuousConnectLoopRunning();
    auto* s = session();
    if (flow_.wasRetrying && !retrying && !flow_.pausedUntilReplug &&
        (!s || !s->qelReceiverUsesOwnDesktop())) {
        if (!hasScreenRecording(true)) {
            // Suspended for want of the screen: it goes on once the screen is readable (the
            // permission's observer), or at a replug or a wake that finds it so.
            QELLog::note("[qel] the engine stopped retrying; waiting for the screen");
        } else {
            // The loop gave up (not because the receiver took its own desktop back): wait for a replug.
            QELLog::note("[qel] the engine stopped retrying; waiting for a replug");
            flow_.pausedUntilReplug = true;
        }
    }
    flow_.wasRetrying = retrying;

    auto snapshot = engineState(service, retrying);
    publish(pairing_.codeNote, codeNoteFor(snapshot.security, pairing_.codeNote));
    snapshot.codeNote = pairing_.codeNote;
    flow_.heldFailure = QELPhaseRules::heldFailure(flow_.heldFailure, snapshot);
    flow_.heldCause = QELPhaseRules::heldCause(flow_.heldCause, flow_.heldFailure, snapshot);
    publish(phase_, QELPhaseRules::phase(snapshot, flow_.heldFailure, flow_.heldCause));
    publish(flow_.overNetwork, connectsOverNetwork());
    publish(flow_.goesOnOnceReadable,
            phase_.kind() == QELPhase::Kind::needsPermission && goesOnAtTheAnswer());
    service.setGoesOnOnceReadable(flow_.goesOnOnceReadable);

    if (hooks_.mainThreadWatch) hooks_.mainThreadWatch(showsActivity(phase_));
    logTransition(snapshot);
    if (hooks_.followPairing) hooks_.followPairing(snapshot.security);
    updateFirstConnection();
    rememberShowingPicture();
    followLocalMute(choices_.soundOnlyOnIMac && isRelayingSound());
    applyInputRole(false);
    if (hooks_.watchForReplug) hooks_.watchForReplug();
    updateScreenSharingWatch();
    startHeadlessPairingIfDue(service);
}

void QELSenderModel::syncRendering() {
    auto* s = session();
    if (!s) return;
    const bool metal = rendering(receiverKey()) == QELRendering::metal;
    s->setQelReceiverRenderer(std::string(metal ? "metal" : "opengl"));
}

QELEngineState QELSenderModel::engineState(KGDisplaySenderService& service, bool retrying) {
    if (clock_->wall() > flow_.staleFailureUntil) flow_.staleFailure.reset();
    const auto* s = session();
    std::optional<KGDisplaySenderStatusState> status;
    if (s) status = s->statusState();
    auto substituted = QELPhaseRules::substituteStaleFailure(flow_.staleFailure, status);
    if (!substituted.keepStale) flow_.staleFailure.reset();

    auto state = QELEngineState::of(s);
    state.status = substituted.status;
    state.hasPermission = hasScreenRecording(false);
    state.permissionUnanswered = !state.hasPermission && unanswered(Permissions::Kind::screenRecording);
    state.retrying = retrying;
    state.receivers = receivers(service);
    state.target = current(service);
    if (state.target && state.target->panelWidth) pictures_.lastPanelWidth = state.target->panelWidth;
    state.notThunderboltCable = cableIsUSBOnly(service, state.target);
    state.noLocalInterface = s && state.status &&
                             state.status->kind() == KGDisplaySenderStatusState::Case::connectionFailed &&
                             service.lacksLocalInterface(s->transportKind());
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
        flow_.usbOnlySince.reset();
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

    if (!flow_.usbOnlySince) flow_.usbOnlySince = now;
    if (now - *flow_.usbOnlySince >= kUSBOnlyLatchSeconds) return true;
    if (!usbOnlyRecheck_.isActive()) {
        QPointer<QELSenderModel> weak(this);
        usbOnlyRecheck_.startOnce(
            nanosecondsOf(*flow_.usbOnlySince - now + kUSBOnlyLatchSeconds + kUSBOnlyRecheckSlackSeconds),
            [weak] {
                if (weak) weak->refreshSoon();
            });
    }
    return false;
}

bool QELSenderModel::hasScreenRecording(bool force) {
    const double now = uptime();
    const bool stale = force || !readiness_.screenRecordingCheckedAt ||
                       now < *readiness_.screenRecordingCheckedAt ||
                       now - *readiness_.screenRecordingCheckedAt >= kPermissionCacheSeconds;
    if (stale) {
        readiness_.screenRecordingAllowed = permissions_->granted(Permissions::Kind::screenRecording);
        readiness_.screenRecordingCheckedAt = now;
    }
    return readiness_.screenRecordingAllowed;
}

void QELSenderModel::logTransition(const QELEngineState& engine) {
    const auto* s = session();
    std::string engineText = "none";
    if (!s) {
        flow_.engineWasDialing = false;
    } else {
        const auto& status = s->statusState();
        if (status.kind() == KGDisplaySenderStatusState::Case::connecting) {
            if (!flow_.engineWasDialing) ++flow_.attempt;
            flow_.engineWasDialing = true;
        } else {
            flow_.engineWasDialing = false;
        }
        engineText = textualForm(status);
    }
    // Support reports quote this line: the status in English, in this desktop's words.
    const std::string line = "[qel] attempt " + std::to_string(flow_.attempt) + ": engine=" + engineText +
                             " streaming=" + textualForm(engine.isStreaming) +
                             " firstFrame=" + textualForm(engine.hasFirstFrame) +
                             " security=" + textualForm(engine.security) +
                             " retrying=" + textualForm(engine.retrying) + ", phase=" + phase_.logName() +
                             ", menu=\"" + QELStrings(false).in(desktopPlaces()).status(phase_) + "\"";
    if (line == flow_.lastTransition) return;
    flow_.lastTransition = line;
    QELLog::note(line);
}

void QELSenderModel::updateFirstConnection() {
    bool value = notices_.firstConnection;
    switch (phase_.kind()) {
    case QELPhase::Kind::connecting:
        break;
    case QELPhase::Kind::connected:
        value = notices_.firstConnection || !choices_.setupFinished;
        break;
    default:
        value = false;
        break;
    }
    publish(notices_.firstConnection, value);
    if (value && !choices_.setupFinished) {
        setSetupFinished(true);
        if (!loginItem_.enabled && !loginItem_.needsApproval && !loginItem_.unavailable &&
            hooks_.setLaunchAtLogin)
            hooks_.setLaunchAtLogin(true);
    }
}

} // namespace lumivane
