// One automatic connection attempt, and the wait for and choice of its receiver.
#include "platform/Clock.h"
#include "platform/UnifiedLog.h"
#include "service/KGBridgeRedial.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGConnectionPathChoice.h"
#include "service/KGSenderAutomation.h"
#include "service/KGSystemSleepGate.h"
#include "service/QELWakeSignal.h"
#include "service/ServiceText.h"

#include <algorithm>
#include <cctype>

namespace lumivane {

namespace {
using Level = KGSenderAutomation::AutomationLogLevel;
using Params = KGSenderAutomation::Params;

void log(const std::string& text, Level level = Level::info) {
    KGSenderAutomation::NSLog(text, level);
}

bool hasAddressFor(const KGDiscoveredReceiver& receiver, KGTransportKind transport) {
    return !receiver.ip(transport, {}, [] { return KGConnectionDiagnostics::hasDirectCableNow(); }).empty();
}

std::vector<std::string> signature(const std::vector<KGDiscoveredReceiver>& receivers) {
    std::vector<std::string> texts;
    for (const auto& receiver : receivers)
        texts.push_back(receiver.stableIdentity() + "|" + receiver.preferredIP);
    std::sort(texts.begin(), texts.end());
    return texts;
}

bool redialDue(KGBridgeRedial& redial, const KGSenderAutomation::HeldSession& held,
               const KGDisplaySenderService& service) {
    auto session = held.lock();
    return session && redial.decision(*session, service).redial;
}

void logRemoved() {
    KGSenderAutomation::NSLog(
        "[automation] the session was removed while this connect waited; not connecting", Level::info);
}
} // namespace

bool KGSenderAutomation::givesUp(const std::stop_token& cancel, std::optional<uint64_t> generation) const {
    // A later "connect" or "disconnect", or a person's stop, replaced this one-shot request while
    // it waited.
    if (generation && *generation != actionGeneration()) {
        log("[automation] a newer action replaced this connect; not connecting");
        return true;
    }
    // Its loop was stopped (a person's stop, a newer action, the quit) while it waited: what ended
    // the loop ended this attempt too, which would otherwise dial once more after the stop.
    if (cancel.stop_requested()) {
        log("[automation] this connect was stopped while it waited; not connecting");
        return true;
    }
    return false;
}

QCoro::Task<KGSenderAutomation::SessionPointer>
KGSenderAutomation::connect(Params params, std::stop_token cancel, std::optional<uint64_t> generation) {
    auto& service = service_;
    SessionPointer session = resolveSession(service, firstOf(params, {"session"}));
    if (!session) co_return SessionPointer{};

    const auto restartedAt = service.qelDiscoveryRestartedAt();
    const bool restart =
        service.discoveredReceivers().empty() && (!restartedAt || uptime() - *restartedAt >= 30.0);
    service.refreshLocalInterfaces(restart);

    if (auto transport = firstOf(params, {"transport"}))
        session->setTransportKind(parseTransport(*transport));

    std::optional<KGConnectionPathPreference> preference;
    if (auto word = firstOf(params, {"path", "connection-path", "connection"})) {
        preference = KGConnectionPathPreferences::parse(*word);
        if (!preference) {
            log("[automation] unknown connection path '" + logSafeField(*word) + "'; aborting connect");
            co_return SessionPointer{};
        }
    }

    std::string receiverValue = firstOf(params, {"receiver"}).value_or("");
    if (receiverValue.empty()) receiverValue = "auto";
    const bool automatic = asciiLowercased(receiverValue) == "auto";

    const std::string preferred = automatic ? session->selectedReceiverID() : receiverValue;
    const KGTransportKind transport = session->transportKind();
    HeldSession held = session;
    session.reset();
    const auto receivers = co_await waitForReceivers(preferred, transport, held, cancel);
    if (givesUp(cancel, generation)) co_return SessionPointer{};
    session = stillListed(service, held);
    if (!session) {
        logRemoved();
        co_return SessionPointer{};
    }

    std::optional<KGDiscoveredReceiver> chosen;
    if (automatic) {
        chosen = automaticReceiver(receivers, session->selectedReceiverID());
        if (!chosen) {
            if (quietAttempt_) co_return SessionPointer{};
            if (!session->selectedReceiverID().empty())
                log("[automation] preferred monitor unavailable or ambiguous; waiting for that monitor");
            else if (receivers.size() >= 2)
                log("[automation] multiple receivers discovered and no preferred monitor is selected; "
                    "waiting for "
                    "user choice");
            else
                log("[automation] no receivers discovered; aborting connect");
            co_return SessionPointer{};
        }
    } else {
        for (const auto& receiver : receivers)
            if (matches(receiverValue, receiver)) {
                chosen = receiver;
                break;
            }
        if (!chosen) {
            if (isPersistedReceiverReference(receiverValue)) {
                log("[automation] requested monitor identity is not available; aborting connect");
                co_return SessionPointer{};
            }
            if (auto refusal = refusedAddress(receiverValue)) {
                log("[automation] " + *refusal + "; refusing the link");
                co_return SessionPointer{};
            }
            session->setReceiverIP(receiverValue);
            session->setSelectedReceiverID("");
        }
    }

    const auto requestedLocal = firstOf(params, {"localip", "local-ip"});
    if (chosen && !preference) {
        // No cable address to wait for when there is no cable on this side either.
        if (session->transportKind() == KGTransportKind::thunderboltBridge &&
            (!requestedLocal || requestedLocal->empty()) &&
            !hasAddressFor(*chosen, KGTransportKind::thunderboltBridge) &&
            service.lacksLocalInterface(KGTransportKind::thunderboltBridge)) {
            endForMissingInterface(*session, cancel);
            co_return SessionPointer{};
        }
        if (!hasAddress(*chosen, *session)) co_return SessionPointer{};
        service.applyDiscoveredReceiver(*chosen, *session);
    } else if (chosen) {
        std::optional<KGConnectionMeasurement> path;
        session.reset();
        if (const auto& select = environment_.selectConnectionPath)
            path = co_await select(*chosen, *preference, requestedLocal);
        else
            path =
                co_await KGConnectionPathChoice::selectConnectionPath(*chosen, *preference, requestedLocal);
        session = stillListed(service, held);
        if (!session) {
            logRemoved();
            co_return SessionPointer{};
        }
        if (!path) {
            log("[automation] no working " + std::string(rawValue(*preference)) + " path" +
                (automatic ? "" : " to " + logSafeField(receiverValue)) + "; aborting connect");
            co_return SessionPointer{};
        }
        apply(*path, *chosen, *session);
    }

    if (!preference && requestedLocal && !requestedLocal->empty())
        session->setLocalInterfaceIP(*requestedLocal);

    if (session->localInterfaceIP().empty()) {
        if (auto suggested = service.suggestedInterfaceForNewSession(session->transportKind()))
            session->setLocalInterfaceIP(suggested->ip);
        else if (auto available = service.availableInterfaces(session->transportKind()); !available.empty())
            session->setLocalInterfaceIP(available.front().ip);
    }

    if (session->transportKind() == KGTransportKind::networkLink &&
        session->receiverIP().starts_with("169.254.")) {
        if (auto cable = KGConnectionDiagnostics::directCableInterface(
                KGConnectionDiagnostics::currentIPv4Interfaces(),
                KGConnectionDiagnostics::hardwarePathKinds()))
            session->setLocalInterfaceIP(cable->ip);
    }

    applyModeAndPreset(params, *session);

    if (session->receiverIP().empty()) {
        log("[automation] no receiver IP resolved; aborting connect");
        co_return SessionPointer{};
    }
    if (!session->qelHasDialAddresses()) {
        endForMissingInterface(*session, cancel);
        co_return SessionPointer{};
    }
    if (sleepGate_->isSleeping()) {
        log("[automation] the system is going to sleep; not connecting");
        co_return SessionPointer{};
    }
    if (givesUp(cancel, generation)) co_return SessionPointer{};
    log("[automation] connecting to " + logSafeField(session->receiverIP()) + " from " +
            (session->qelDialsBridgeIPv6() ? std::string("IPv6 link-local")
                                           : logSafeField(session->localInterfaceIP())) +
            " via " + std::string(rawValue(session->transportKind())) + " \xE2\x80\x94 " +
            std::string(rawValue(session->captureSource())) + "/" +
            std::string(rawValue(session->capturePreset())),
        Level::notice);
    session->connect();
    co_return session;
}

void KGSenderAutomation::endForMissingInterface(KGDisplaySenderSession& session,
                                                const std::stop_token& cancel) {
    const KGTransportKind kind = session.transportKind();
    log("[automation] no local interface for transport " + std::string(rawValue(kind)) +
        "; aborting connect");
    const auto loop = continuousConnectTask();
    const bool ours = loop && loop->stop.get_token() == cancel;
    if (ours && loop->wasActive) return;
    // Said in the status, so that the attempt shows as failed and why rather than as still
    // reaching the receiver. A loop goes on: once the cable is in, it connects by itself.
    if (!session.connection() && !session.isConnected() && !session.isStreaming())
        session.setStatus(KGDisplaySenderStatusState::connectionFailed(
            kind == KGTransportKind::thunderboltBridge
                ? "no local interface for the Thunderbolt cable on this computer"
                : "no local interface for the network on this computer"));
}

void KGSenderAutomation::applyModeAndPreset(const Params& params, KGDisplaySenderSession& session) {
    if (auto mode = firstOf(params, {"mode"})) {
        if (auto source = parseMode(*mode))
            session.setCaptureSource(*source);
        else
            log("[automation] unknown mode '" + logSafeField(*mode) + "' (ignored)");
    }
    if (auto word = firstOf(params, {"preset"})) {
        if (auto preset = parsePreset(*word))
            session.setCapturePreset(*preset);
        else
            log("[automation] unknown preset '" + logSafeField(*word) + "' (ignored)");
    }
}

void KGSenderAutomation::apply(const KGConnectionMeasurement& path, const KGDiscoveredReceiver& receiver,
                               KGDisplaySenderSession& session) {
    session.setTransportKind(path.candidate.kind == KGConnectionPathKind::thunderbolt
                                 ? KGTransportKind::thunderboltBridge
                                 : KGTransportKind::networkLink);
    session.setLocalInterfaceIP(path.candidate.localIP);
    session.setReceiverIP(path.candidate.receiverIP);
    session.setReceiverSupportsHEVCDecodeHint(receiver.supportsHEVCDecode);
}

bool KGSenderAutomation::hasAddress(const KGDiscoveredReceiver& receiver, KGDisplaySenderSession& session) {
    if (hasAddressFor(receiver, session.transportKind())) return true;
    if (session.transportKind() == KGTransportKind::networkLink) {
        const std::string cableOnly = " announces no network address: it accepts the cable only (allow the "
                                      "network on the receiver, preference AllowLocalNetwork). Not dialing "
                                      "its cable address.";
        log("[automation] " + logSafeField(receiver.receiverName) + cableOnly);
        if (!session.connection() && !session.isConnected() && !session.isStreaming())
            session.setStatus(
                KGDisplaySenderStatusState::connectionFailed(receiver.receiverName + cableOnly));
    } else {
        log("[automation] " + logSafeField(receiver.receiverName) +
            " has no thunderboltBridge address yet; waiting for it");
    }
    return false;
}

bool KGSenderAutomation::matches(const std::string& value, const KGDiscoveredReceiver& receiver) {
    const std::string low = asciiLowercased(value);
    if (receiver.matchesPersistedIdentity(low)) return true;
    std::vector<std::string> texts{receiver.receiverName};
    if (auto host = receiver.shortHostName()) texts.push_back(*host);
    for (const auto* text : {&receiver.preferredIP, &receiver.thunderboltIP, &receiver.usbIP,
                             &receiver.ethernetIP, &receiver.wifiIP, &receiver.networkIP})
        texts.push_back(*text);
    texts.insert(texts.end(), receiver.resolvedIPv4Addresses.begin(), receiver.resolvedIPv4Addresses.end());
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return asciiLowercased(text) == low; });
}

QCoro::Task<std::vector<KGDiscoveredReceiver>>
KGSenderAutomation::waitForReceivers(std::string preferredIdentity, KGTransportKind transport,
                                     HeldSession session, std::stop_token cancel) {
    const KGDisplaySenderService& service = service_;
    // A receiver in sight is enough when this computer has nothing to dial over the transport
    // from: the attempt ends on that at once, without waiting for the receiver's address on it.
    const bool anyAddress = service.lacksLocalInterface(transport);
    const auto usable = [&](const KGDiscoveredReceiver& receiver) {
        return anyAddress || hasAddressFor(receiver, transport);
    };
    if (isPersistedReceiverReference(preferredIdentity)) {
        const double start = uptime();
        for (;;) {
            auto list = service.discoveredReceivers();
            if (redialDue(*redial_, session, service)) co_return list;
            for (const auto& receiver : list)
                if (receiver.matchesPersistedIdentity(preferredIdentity) && usable(receiver)) co_return list;
            const double remaining = start + 6.0 - uptime();
            if (remaining <= 0 || cancel.stop_requested()) co_return list;
            co_await wake().wait(redial_->waitCap(remaining), cancel);
        }
    }

    std::vector<std::string> previous;
    bool nothingSeenYet = true;
    int firstSeen = 0;
    int stableCount = 0;
    for (int check = 0; check < 24; ++check) {
        auto list = service.discoveredReceivers();
        // Ended (a newer action, a person's stop): no more turns of the wait.
        if (cancel.stop_requested() || redialDue(*redial_, session, service)) co_return list;
        bool settled = false;
        bool skip = false;
        if (!preferredIdentity.empty()) {
            bool anyMatch = false;
            for (const auto& receiver : list) {
                if (!receiver.matchesPersistedIdentity(preferredIdentity)) continue;
                anyMatch = true;
                if (usable(receiver)) settled = true;
            }
            if (settled) co_return list;
            skip = anyMatch;
        }
        if (!skip && !list.empty()) {
            auto current = signature(list);
            if (nothingSeenYet) {
                firstSeen = check;
                nothingSeenYet = false;
            }
            if (current == previous) {
                ++stableCount;
                if (check - firstSeen >= 6 && stableCount >= 3) co_return list;
            } else {
                stableCount = 0;
                previous = std::move(current);
            }
        }
        co_await sleep(0.25, cancel);
    }
    co_return service.discoveredReceivers();
}

std::optional<KGDiscoveredReceiver>
KGSenderAutomation::automaticReceiver(const std::vector<KGDiscoveredReceiver>& receivers,
                                      const std::string& preferredIdentity) {
    if (preferredIdentity.empty()) {
        if (receivers.size() == 1) return receivers.front();
        return std::nullopt;
    }
    std::optional<KGDiscoveredReceiver> found;
    int count = 0;
    for (const auto& receiver : receivers)
        if (receiver.matchesPersistedIdentity(preferredIdentity)) {
            ++count;
            found = receiver;
        }
    return count == 1 ? found : std::nullopt;
}

} // namespace lumivane
