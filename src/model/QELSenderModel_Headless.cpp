#include "model/QELDurations.h"
#include "model/QELSenderModel.h"

#include "link/QELPairingStore.h"
#include "platform/Clock.h"
#include "platform/InterfaceNaming.h"
#include "platform/UnifiedLog.h"
#include "service/KGDisplaySenderService.h"
#include "session/KGDisplayQueries.h"
#include "support/QELLog.h"

#include <algorithm>
#include <limits>

namespace lumivane {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The receivers reachable over this machine's cable bridge, in the service's order.
std::vector<KGDiscoveredReceiver>
receiversOnCable(const std::vector<KGDiscoveredReceiver>& discovered,
                 const std::vector<KGConnectionDiagnostics::LocalInterface>& interfaces) {
    bool linkLocalBridge = false;
    for (const auto& interface : interfaces)
        if (InterfaceNaming::isLinkLocalCableBridge(interface.name, interface.ip)) linkLocalBridge = true;
    std::vector<KGDiscoveredReceiver> onCable;
    for (const auto& r : discovered) {
        const bool resolvedOnBridge =
            linkLocalBridge && startsWith(r.thunderboltIP, "169.254.") &&
            std::find(r.resolvedIPv4Addresses.begin(), r.resolvedIPv4Addresses.end(), r.thunderboltIP) !=
                r.resolvedIPv4Addresses.end();
        if (r.seenOnCableBridge || resolvedOnBridge) onCable.push_back(r);
    }
    return onCable;
}

} // namespace

void QELSenderModel::startHeadlessPairingIfDue(KGDisplaySenderService& service) {
    // 1. The cable scan, which the moved-cable follower shares.
    const double now = uptime();
    const auto onCable = receiversOnCable(service.discoveredReceivers(), ipv4Interfaces_());
    const int count = static_cast<int>(onCable.size());
    if (count > cable_.iMacsOnCableBefore) cable_.headlessArmedUntil = uptime() + kHeadlessArmedSeconds;
    cable_.iMacsOnCableBefore = count;
    followMovedCable(service, onCable);

    // 2. Whether every online display is one of this app's own virtual displays.
    std::vector<DisplayID> own;
    for (const auto& s : service.sessions())
        own.push_back(s->captureHooks().virtualDisplayID(*s));
    if (qelNoPhysicalDisplay(qelOnlineDisplays(), own)) {
        if (!cable_.noPhysicalDisplaySince) cable_.noPhysicalDisplaySince = now;
    } else {
        cable_.noPhysicalDisplaySince.reset();
    }

    // 3. Gate.
    if (phase_.kind() != QELPhase::Kind::ready || !phase_.receiver()) return;
    const QELReceiver receiver = *phase_.receiver();
    if (!choices_.autoConnect || flow_.disconnectedThisRun ||
        cable_.headlessPairingStarted.count(receiver.id) || !cable_.noPhysicalDisplaySince)
        return;

    // 4. Decision.
    const bool single = count == 1 && onCable.front().stableIdentity() == receiver.id;
    const bool paired = pairingStore().expectedReceiverID(receiver.id).has_value();
    const double withoutDisplay = now - *cable_.noPhysicalDisplaySince;
    const auto sinceWake = [this] {
        if (wake_.awokeAt == TimePoint::min()) return std::numeric_limits<double>::infinity();
        return std::chrono::duration<double>(clock_->wall() - wake_.awokeAt).count();
    };
    const bool armed = now <= cable_.headlessArmedUntil;
    const bool eligible = single && !paired;

    if (!wake_.asleep && withoutDisplay >= kHeadlessWithoutDisplaySeconds &&
        sinceWake() >= kWakeFollowUpSeconds && armed && eligible) {
        cable_.headlessPairingStarted.insert(receiver.id);
        QELLog::note("[qel] no physical display: starting pairing with " + logSafeField(receiver.name) +
                     " automatically");
        QPointer<QELSenderModel> weak(this);
        QMetaObject::invokeMethod(
            this,
            [weak, id = receiver.id] {
                if (!weak) return;
                const auto& phase = weak->phase();
                if (phase.kind() == QELPhase::Kind::ready && phase.receiver() && phase.receiver()->id == id)
                    weak->connect(*phase.receiver());
            },
            Qt::QueuedConnection);
        return;
    }
    if (!armed || !eligible) return;
    const double delay =
        std::max({kHeadlessMinimumRecheckSeconds, kHeadlessWithoutDisplaySeconds - withoutDisplay,
                  kWakeFollowUpSeconds - sinceWake()});
    startRecheck(headlessRecheck_, delay);
}

} // namespace lumivane
