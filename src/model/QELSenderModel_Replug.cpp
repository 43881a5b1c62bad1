#include "model/QELDurations.h"
#include "model/QELSenderModel.h"

#include "platform/Clock.h"
#include "service/KGDisplaySenderService.h"

namespace lumivane {

namespace {

enum class BridgeChange { none, lost, cameBack };

const KGDiscoveredReceiver* selectedIn(const KGDisplaySenderService& service, const std::string& selected) {
    for (const auto& receiver : service.discoveredReceivers())
        if (receiver.matchesPersistedIdentity(selected)) return &receiver;
    return nullptr;
}

} // namespace

void QELSenderModel::watchForReplug(KGDisplaySenderService& service) {
    if (service.sessions().empty()) return;
    KGDisplaySenderSession& s = *service.sessions().front();
    const std::string selected = s.selectedReceiverID();
    if (selected.empty()) return;

    const auto* target = selectedIn(service, selected);
    const bool present = target != nullptr;
    const std::string bridge =
        !target ? std::string()
                : (!target->thunderboltIPv6.empty() ? target->thunderboltIPv6 : target->thunderboltIP);

    // Right after discovery restarted, an absent iMac or address may only not be resolved yet.
    const double now = uptime();
    if (const auto restarted = service.qelDiscoveryRestartedAt();
        restarted && now - *restarted < kDiscoverySettleSeconds && (!present || bridge.empty()))
        return;

    const TimePoint wallNow = clock_->wall();
    BridgeChange change = BridgeChange::none;
    if (bridge == cable_.preferredBridgeIP) {
        change = BridgeChange::none;
    } else if (bridge.empty()) {
        change = BridgeChange::lost;
    } else if (!cable_.preferredBridgeIP.empty()) {
        change = BridgeChange::cameBack;
    } else if (!cable_.bridgeLostAt ||
               wallNow - *cable_.bridgeLostAt >= wallDurationOf(kBridgeReturnSeconds)) {
        // A flicker shorter than that is the same cable, not a replug.
        change = BridgeChange::cameBack;
    }

    const auto record = [&] {
        cable_.preferredWasPresent = present;
        cable_.preferredBridgeIP = bridge;
    };

    if (s.qelReceiverUsesOwnDesktop()) {
        cable_.bridgeLostAt.reset();
        record();
        const bool listed = target && !target->ip(s.transportKind(), {}).empty();
        followOwnDesktop(s, listed);
        record();
        return;
    }

    // wake_.awokeAt starts as the distant past: compare without subtracting from it.
    if (wake_.asleep || wake_.awokeAt > wallNow - wallDurationOf(kWakeFollowUpSeconds)) {
        cable_.bridgeLostAt.reset();
        record();
        return;
    }

    const bool wasPresent = cable_.preferredWasPresent;
    record();
    if (!present && wasPresent) flow_.pausedUntilReplug = false;
    if (present && !wasPresent && hooks_.resumeIfDue) hooks_.resumeIfDue("the iMac reappeared");

    switch (change) {
    case BridgeChange::lost:
        cable_.bridgeLostAt = wallNow;
        break;
    case BridgeChange::cameBack:
        cable_.bridgeLostAt.reset();
        flow_.pausedUntilReplug = false;
        flow_.disconnectedThisRun = false;
        cable_.headlessArmedUntil = uptime() + kHeadlessArmedSeconds;
        cable_.headlessPairingStarted.clear();
        if (hooks_.resumeIfDue)
            hooks_.resumeIfDue("the iMac's Thunderbolt Bridge address came back (" + bridge + ")");
        break;
    case BridgeChange::none:
        break;
    }
}

} // namespace lumivane
