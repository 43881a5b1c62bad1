#include "model/QELDurations.h"
#include "model/QELMovedCableRules.h"
#include "model/QELPhaseRules.h"
#include "model/QELSenderModel.h"

#include "link/QELPairingStore.h"
#include "platform/Clock.h"
#include "platform/UnifiedLog.h"
#include "service/KGDisplaySenderService.h"
#include "support/QELLog.h"

#include <algorithm>

namespace lumivane {

void QELSenderModel::followMovedCable(KGDisplaySenderService& service,
                                      const std::vector<KGDiscoveredReceiver>& onCable) {
    auto* s = session();
    if (s && s->qelReceiverUsesOwnDesktop() && !onCable.empty() &&
        std::none_of(onCable.begin(), onCable.end(), [&](const KGDiscoveredReceiver& r) {
            return r.matchesPersistedIdentity(s->selectedReceiverID());
        })) {
        QELLog::note("[qel] the cable moved while the iMac was on its own desktop: waiting for the person");
        flow_.pausedUntilReplug = true;
        s->qelEndOwnDesktop();
        refreshSoon();
    }

    const auto target = movedCableTarget(service);
    if (!target) {
        cable_.movedCable.reset();
        // Nothing else wakes the model when a receiver's cable state changes without an event.
        if (service.neighbours().continuousConnectLoopRunning() && !service.discoveredReceivers().empty())
            startRecheck(movedCableRecheck_, kMovedCableSeconds);
        return;
    }

    const double now = uptime();
    if (!cable_.movedCable || cable_.movedCable->id != *target)
        cable_.movedCable = QELCableWatch::MovedCable{*target, now};
    double remaining = kMovedCableSeconds - (now - cable_.movedCable->since);
    if (const auto restarted = service.qelDiscoveryRestartedAt())
        remaining = std::max(remaining, kDiscoverySettleSeconds - (now - *restarted));
    if (remaining > 0) {
        startRecheck(movedCableRecheck_, remaining + kMovedCableRecheckSlackSeconds);
        return;
    }

    cable_.movedCable.reset();
    for (const auto& receiver : receivers(service)) {
        if (receiver.id != *target) continue;
        QELLog::note("[qel] the cable moved: connecting to " + logSafeField(receiver.name) +
                     " instead of the remembered iMac");
        QPointer<QELSenderModel> weak(this);
        QMetaObject::invokeMethod(
            this,
            [weak, receiver] {
                if (weak) weak->connect(receiver);
            },
            Qt::QueuedConnection);
        return;
    }
}

std::optional<std::string> QELSenderModel::movedCableTarget(KGDisplaySenderService& service) {
    auto* s = session();
    if (!s) return std::nullopt;
    const TimePoint wallNow = clock_->wall();
    // Every condition is evaluated, in this order; the first that holds is the blocker.
    const std::pair<bool, const char*> blockers[] = {
        {!choices_.autoConnect, "automatic connection is off"},
        {flow_.pausedUntilReplug, "paused until a replug"},
        {flow_.disconnectedThisRun, "the person disconnected"},
        {wake_.asleep || wake_.awokeAt > wallNow - wallDurationOf(kWakeFollowUpSeconds), "just woke"},
        {service.sessions().size() > 1, "more than one session"},
        {s->selectedReceiverID().empty(), "no remembered iMac"},
        {s->transportKind() != KGTransportKind::thunderboltBridge, "not on Thunderbolt"},
        {s->isConnected() || s->isStreaming(), "connected"},
        {s->qelReceiverUsesOwnDesktop(), "the iMac is on its own desktop"},
        {QELPhaseRules::pairingQuestionOpen(s->qelSecurity()), "a pairing question is open"},
        {!hasScreenRecording(false), "no screen recording permission"},
    };
    for (const auto& [holds, text] : blockers) {
        if (!holds) continue;
        if (cable_.movedCableBlocker != text) {
            cable_.movedCableBlocker = text;
            if (!service.discoveredReceivers().empty())
                QELLog::note(std::string("[qel] not following a moved cable: ") + text);
        }
        return std::nullopt;
    }
    cable_.movedCableBlocker.reset();

    std::vector<QELMovedCableRules::IMac> others;
    size_t cabled = 0;
    for (const auto& receiver : service.discoveredReceivers()) {
        if (receiver.bridgeAddress().empty()) continue;
        ++cabled;
        if (receiver.matchesPersistedIdentity(s->selectedReceiverID())) continue;
        const auto key = receiver.stableIdentity();
        others.push_back({key, pairingStore().expectedReceiverID(key).has_value()});
    }
    return QELMovedCableRules::target(others, others.size() < cabled);
}

void QELSenderModel::startRecheck(std::unique_ptr<MainTimer>& timer, double seconds) {
    if (!timer) timer = std::make_unique<MainTimer>(*clock_);
    if (timer->isActive()) return;
    QPointer<QELSenderModel> weak(this);
    timer->startOnce(nanosecondsOf(seconds), [weak] {
        if (weak) weak->refreshSoon();
    });
}

} // namespace lumivane
