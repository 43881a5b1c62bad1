// The automatic connection loop and the bridge redial step of each of its passes.
#include "platform/UnifiedLog.h"
#include "service/KGBridgeRedial.h"
#include "service/KGConnectionDiagnostics.h"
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
using Outcome = KGSenderAutomation::RedialOutcome;

bool up(const KGDisplaySenderSession& session) {
    return session.isConnected() || session.isStreaming();
}

void stopIdle(KGDisplaySenderSession& session) {
    session.stop(KGDisplaySenderStatusState(KGDisplaySenderStatusState::Case::stopped), false,
                 KGDisplaySenderSession::kReasonInternalStop);
}
} // namespace

QCoro::Task<> KGSenderAutomation::connectContinuously(Params params, std::stop_token cancel) {
    redial_->install();
    redial_->leftSessionConnecting = false;
    if (cancel.stop_requested()) co_return;
    int attempts = 0;
    std::optional<double> retryStart;

    for (;;) {
        // Hold while the machine is on its way to sleep; a refused sleep counts for 120 s only.
        while (auto since = sleepGate_->sleepingSince()) {
            if (uptime() - *since >= KGSystemSleepGate::kLimitSeconds) {
                NSLog("[automation] still awake 120 s after willSleep; the sleep was refused", Level::notice);
                sleepGate_->clearSleepingSince();
                break;
            }
            if (cancel.stop_requested()) break;
            co_await sleep(0.5, cancel);
        }
        if (cancel.stop_requested()) co_return;

        auto& service = service_;
        SessionPointer session = resolveSession(service, firstOf(params, {"session"}));
        if (session && KGSenderAutomation::awaitsPairingAnswer(*session)) {
            session.reset();
            co_await sleep(1.0, cancel);
            if (cancel.stop_requested()) co_return;
            continue;
        }
        session.reset();

        Outcome redial = co_await redialBridge(params, cancel);
        SessionPointer dialled;
        if (redial.kind == Outcome::Kind::redialed) {
            dialled = std::move(redial.session);
        } else if (redial.kind == Outcome::Kind::redialFailed) {
            if (cancel.stop_requested()) co_return;
            continue;
        } else {
            ++attempts;
            if (attempts < 4 || attempts % 30 == 0) {
                quietAttempt_ = false;
                NSLog("[automation] automatic connection attempt " + std::to_string(attempts), Level::info);
            } else {
                quietAttempt_ = true;
            }
            dialled = co_await connect(params, cancel);
            quietAttempt_ = false;
        }

        if (dialled) {
            // Held weakly across the waits: once removed from the list the session is left alone.
            const HeldSession held = dialled;
            dialled.reset();
            const bool active = co_await waitForConnection(held, cancel);
            dialled = stillListed(service_, held);
            if (!dialled) {
                NSLog("[automation] the session was removed from the list; retrying", Level::notice);
            } else if (!active) {
                NSLog("[automation] connection attempt did not become active; retrying", Level::notice);
            } else {
                NSLog("[automation] automatic connection active; monitoring link", Level::notice);
                if (const auto& task = continuousConnectTask(); task && task->stop.get_token() == cancel)
                    task->wasActive = true;
                dialled.reset();
                for (;;) {
                    auto watched = stillListed(service_, held);
                    if (cancel.stop_requested() || !watched || !up(*watched)) break;
                    watched.reset();
                    co_await sleep(1.0, cancel);
                }
                if (cancel.stop_requested()) co_return;
                dialled = stillListed(service_, held);
                if (!dialled)
                    NSLog("[automation] the session was removed from the list; retrying", Level::notice);
                else if (!dialled->qelReceiverUsesOwnDesktop())
                    NSLog("[automation] connection lost; retrying", Level::notice);
                attempts = 0;
                retryStart.reset();
            }
        }
        if (dialled) {
            if (dialled->qelReceiverUsesOwnDesktop()) {
                if (!cancel.stop_requested()) {
                    NSLog("[automation] the iMac is using its own desktop; not retrying", Level::notice);
                    // Only this loop's own slot is cleared: a newer loop may already hold it.
                    clearContinuousConnectTask(cancel);
                    postAutomaticConnectionDidChange();
                }
                co_return;
            }
            if (!up(*dialled)) stopIdle(*dialled);
            dialled.reset();
        }

        if (cancel.stop_requested()) co_return;
        const double now = uptime();
        const double elapsed = retryStart ? now - *retryStart : 0.0;
        co_await pauseBeforeRetry(params, elapsed >= 60.0 ? 5.0 : 2.0, cancel);
        if (cancel.stop_requested()) co_return;
        if (!retryStart) retryStart = now;
    }
}

QCoro::Task<bool> KGSenderAutomation::waitForConnection(HeldSession session, std::stop_token cancel) {
    auto isUp = [&session] {
        auto held = session.lock();
        return held && up(*held);
    };
    for (int sleeps = 0; sleeps < 40; ++sleeps) {
        if (isUp()) co_return true;
        if (cancel.stop_requested() || session.expired()) co_return false;
        co_await sleep(0.25, cancel);
    }
    co_return isUp();
}

QCoro::Task<> KGSenderAutomation::pauseBeforeRetry(Params params, double upTo, std::stop_token cancel) {
    auto& service = service_;
    SessionPointer resolved = resolveSession(service, firstOf(params, {"session"}));
    const bool listedAtStart = resolved && isListedWithAddress(service, *resolved);
    const bool hadSession = resolved != nullptr;
    const HeldSession held = resolved;
    resolved.reset();
    const double deadline = uptime() + upTo;
    for (;;) {
        if (cancel.stop_requested()) co_return;
        const double remaining = deadline - uptime();
        if (remaining <= 0) co_return;
        const double wait = redial_->waitCap(remaining);
        if (wait > 0 && !cancel.stop_requested()) co_await wake().wait(wait, cancel);
        // A session removed meanwhile ends the pause: the next pass resolves the session again.
        auto session = stillListed(service, held);
        if (hadSession && !session) co_return;
        if (!cancel.stop_requested() && session) {
            if (redial_->decision(*session, service).redial) co_return;
            if (!listedAtStart && isListedWithAddress(service, *session)) co_return;
        }
        if (cancel.stop_requested()) co_return;
    }
}

QCoro::Task<KGSenderAutomation::RedialOutcome> KGSenderAutomation::redialBridge(Params params,
                                                                                std::stop_token cancel) {
    if (auto receiver = firstOf(params, {"receiver"})) {
        const std::string low = asciiLowercased(*receiver);
        if (!low.empty() && low != "auto") co_return Outcome{};
    }
    for (const char* name : {"transport", "path", "connection-path", "connection"})
        if (params.count(name)) co_return Outcome{};

    auto& service = service_;
    SessionPointer session = resolveSession(service, firstOf(params, {"session"}));
    if (!session) co_return Outcome{};

    const auto decision = redial_->decision(*session, service);
    if (!decision.redial) {
        if (redial_->leftSessionConnecting) {
            redial_->leftSessionConnecting = false;
            if (!up(*session)) stopIdle(*session);
        }
        co_return Outcome{};
    }

    applyModeAndPreset(params, *session);
    session->setReceiverIP(decision.address);
    if (!decision.localAddress.empty()) session->setLocalInterfaceIP(decision.localAddress);
    redial_->setLastDialAt(uptime());
    NSLog("[automation] redialing " + logSafeField(decision.address) + " over the Thunderbolt Bridge (" +
              redial_->triggerReason() + ")",
          Level::notice);
    session->setQelSpeculativeDial(true);
    session->connect();

    const double start = uptime();
    const HeldSession held = session;
    session.reset();
    for (;;) {
        auto dialling = held.lock();
        if (!dialling || uptime() >= start + 1.0 || cancel.stop_requested() ||
            !dialling->qelSpeculativeDial() || dialling->isConnected())
            break;
        dialling.reset();
        co_await sleep(0.05, cancel);
    }
    // Removed from the list while it dialled: the removal stopped it, and it is not watched.
    session = stillListed(service, held);
    if (!session) co_return Outcome{Outcome::Kind::redialFailed, SessionPointer{}};

    if (up(*session)) {
        redial_->leftSessionConnecting = false;
        NSLog("[automation] redial connected to " + logSafeField(decision.address), Level::notice);
        co_return Outcome{Outcome::Kind::redialed, session};
    }
    session->qelAbandonSpeculativeDial();
    if (cancel.stop_requested()) co_return Outcome{Outcome::Kind::redialFailed, SessionPointer{}};
    redial_->leftSessionConnecting = true;
    if (auto last = redial_->lastDialAt(); last && *last + 1.0 > uptime()) {
        // A trigger in between forgets the last dial and ends this wait at once.
        while (redial_->lastDialAt() == last && uptime() < *last + 1.0 && !cancel.stop_requested())
            co_await wake().wait(*last + 1.0 - uptime(), cancel);
    }
    co_return Outcome{Outcome::Kind::redialFailed, SessionPointer{}};
}

bool KGSenderAutomation::isListedWithAddress(KGDisplaySenderService& service,
                                             const KGDisplaySenderSession& session) {
    const std::string& identity = session.selectedReceiverID();
    if (identity.empty()) return false;
    for (const auto& receiver : service.discoveredReceivers())
        if (receiver.matchesPersistedIdentity(identity) &&
            !receiver
                 .ip(session.transportKind(), {}, [] { return KGConnectionDiagnostics::hasDirectCableNow(); })
                 .empty())
            return true;
    return false;
}

KGSenderAutomation::SessionPointer KGSenderAutomation::stillListed(const KGDisplaySenderService& service,
                                                                   const HeldSession& session) {
    auto held = session.lock();
    if (!held) return nullptr;
    const auto& sessions = service.sessions();
    return std::find(sessions.begin(), sessions.end(), held) != sessions.end() ? held : nullptr;
}

bool KGSenderAutomation::awaitsPairingAnswer(const KGDisplaySenderSession& session) {
    return session.qelSecurity().awaitsPairingAnswer();
}

} // namespace lumivane
