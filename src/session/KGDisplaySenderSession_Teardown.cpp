// The one full stop every ending goes through, the person's stop, the teardown packet both ways
// and the receiver's own-desktop state.
#include "session/KGDisplaySenderSession.h"

#include "link/KGMonitorProtocol.h"
#include "link/QELHeartbeat.h"
#include "session/KGSessionServices.h"
#include "support/QELLog.h"

namespace lumivane {

using namespace std::chrono_literals;

namespace {
using Kind = QELSecurityState::Kind;

// The states that explain why a session cannot go on survive its stop.
bool survivesFullStop(Kind kind) {
    return kind == Kind::locked || kind == Kind::refused || kind == Kind::legacyReceiver ||
           kind == Kind::checkingCode || kind == Kind::wrongCode || kind == Kind::codeExpired;
}
} // namespace

void KGDisplaySenderSession::stop(bool persistArrangement, std::function<void()> completion) {
    services_->suspendAutomaticReconnect("user stopped session");
    qelEndOwnDesktop();
    qelAllowUnencrypted_ = false;
    if (!qelSecurity_.awaitsPairingAnswer()) setQelSecurity(QELSecurityState::none());
    stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), persistArrangement,
         kReasonUserStop, std::move(completion));
    Q_EMIT stoppedByPerson();
}

void KGDisplaySenderSession::stop(std::optional<KGDisplaySenderStatusState> resetStatusTo,
                                  bool persistArrangement, const std::string& teardownReason,
                                  std::function<void()> teardownCompletion) {
    auto oldConnection = connection_;
    auto oldLink = qelLink_;

    qelSpeculativeDial_ = false;
    capture_.qelCapturingAudio = false;
    capture_.qelCaptureStartedAt.reset();
    qelHelloTimeout_.stop();
    if (!survivesFullStop(qelSecurity_.kind())) setQelSecurity(QELSecurityState::none());
    ++capture_.captureRestartGeneration;
    capture_.isRestartingCaptureAfterWake = false;

    if (persistArrangement) captureHooks_->persistArrangement(*this);
    connectTimeoutWorkItem_.stop();
    routeLossWorkItem_.stop();
    if (heartbeat_) {
        heartbeat_->stop();
        heartbeat_.reset();
    }
    fpsTimer_.stop();
    captureHooks_->stopCapture(*this);
    captureHooks_->releaseInjectedInput(*this);

    if (oldConnection) {
        oldConnection->setStateUpdateHandler(nullptr);
        oldConnection->setViabilityUpdateHandler(nullptr);
    }
    connection_.reset();
    qelLink_.reset();
    // From here on the inbound side admits nothing.

    if (oldLink) {
        sendTeardownAndClose(teardownReason, oldLink, std::move(teardownCompletion));
        oldLink->close();
    } else {
        if (oldConnection) oldConnection->cancel(); // no link: no packet to lose
        if (teardownCompletion) teardownCompletion();
    }

    // The virtual display goes after this stop has returned, after any status the caller sets.
    QPointer<KGDisplaySenderSession> weak(this);
    runOnMain([weak] {
        if (auto* self = weak.data()) self->captureHooks_->destroyVirtualDisplay(*self);
    });

    activeProfile_.reset();
    activeCodecType_.reset();
    activeCodecName_.reset();
    if (isConnected_) publish(isConnected_, false);
    if (isStreaming_) publish(isStreaming_, false);
    if (isCableTesting_) publish(isCableTesting_, false);
    isCableTestConnection_ = false;

    if (resetStatusTo) {
        // A stop that leaves no failure showing ends the start: nothing carries it on.
        startedFor_.reset();
        setStatus(*resetStatusTo);
    }
    refreshLocalizedText();

    liveMetrics_->setSenderFPS(0);
    capture_.sentSnapshot = 0;
    capture_.sessionAckSent = false;
    capture_.baselineDisplayIDs.clear();
    capture_.headlessMirrorUsesVirtualDisplay = false;
    capture_.qelExtendedUsesDirect = false;
    capture_.qelDirectFailed = false;
    capture_.qelDirectStalledAt.reset();
    capture_.qelFirstFrameWaitsAsleep = 0;
    ++capture_.qelCaptureEpoch;
    capture_.cursorDisplayID = 0;
    capture_.lastCursorPacket.reset();
    publish(captureDisplayText_, text("sender.capture_display.na"));
    publish(displayStateText_, text("sender.display_state.na"));
}

void KGDisplaySenderSession::sendTeardownAndClose(const std::string& reason,
                                                  const std::shared_ptr<QELSecureLink>& link,
                                                  std::function<void()> completion) {
    if (!link) {
        if (completion) completion();
        return;
    }
    KGMonitorTeardown teardown;
    teardown.reason = reason;
    auto packet = makeMonitorRecordPacket(teardown);
    if (!packet) {
        link->endConnection();
        if (completion) completion();
        return;
    }
    // The teardown is the connection's last packet: the connection ends once it is out, or after
    // the bound when it never leaves. A link still negotiating sends nothing more.
    std::function<void()> ended;
    if (completion) ended = [completion = std::move(completion)] { runOnMain(completion); };
    link->endConnection(std::move(*packet), 2s, std::move(ended));
}

bool KGDisplaySenderSession::qelIsOwnDesktopTeardown(std::span<const uint8_t> payload) {
    auto teardown = KGMonitorTeardown::decode(payload);
    return teardown && teardown->reason == kReasonOwnDesktop;
}

void KGDisplaySenderSession::qelReceiveTeardown(std::span<const uint8_t> payload) {
    if (qelIsOwnDesktopTeardown(payload) && !selectedReceiverID_.empty()) {
        QELLog::note(std::string("[qel] the iMac is using its own desktop (") + kReasonOwnDesktop +
                     "); not reconnecting until it is back");
        publish(qelReceiverUsesOwnDesktop_, true);
        qelOwnDesktopSince_ = uptime();
        setStatus(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::receiverUsesOwnDesktop));
    } else {
        setStatus(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::receiverTerminatedSession));
    }
    internalStop();
}

void KGDisplaySenderSession::qelEndOwnDesktop() {
    if (!qelReceiverUsesOwnDesktop_) return;
    publish(qelReceiverUsesOwnDesktop_, false);
    qelOwnDesktopSince_.reset();
    if (statusState_.kind() == KGDisplaySenderStatusState::Case::receiverUsesOwnDesktop)
        setStatus(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped));
}

} // namespace lumivane
