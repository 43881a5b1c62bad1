#pragma once
#include "model/QELEngineState.h"
#include "model/QELPhase.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGDiscoveredReceiver.h"

#include <functional>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The pure rules from an engine snapshot to the phase. Main thread or anywhere: no state.
namespace QELPhaseRules {

// The failure reason kept across the automation's retries, so the phase does not flicker back to
// connecting between attempts.
std::optional<QELReason> heldFailure(std::optional<QELReason> previous, const QELEngineState& engine);
// The cause of the held failure, kept with it while the status no longer says.
QELFailureCause heldCause(QELFailureCause previous, std::optional<QELReason> held,
                          const QELEngineState& engine);
// First matching rule wins.
QELPhase phase(const QELEngineState& engine, std::optional<QELReason> held,
               QELFailureCause heldCause = QELFailureCause::none);

// What the person can do something about in the error a capture ended with.
QELFailureCause captureCause(std::string_view captureError);

// A security state that waits on the person (a code, a lock, a refusal, an old receiver).
bool needsPerson(const QELSecurityState& security);
// A question or outcome of pairing that waits on the person (needsPerson without checkingCode):
// stopping a session goes through cancelling it.
bool pairingQuestionOpen(const QELSecurityState& security);

// The receivers as the app lists them, in discovery order.
std::vector<QELReceiver> receivers(const std::vector<KGDiscoveredReceiver>& discovered);
// The receiver the model is about: the one the session's selection names (in any stored form),
// else the only one listed.
std::optional<QELReceiver> target(const std::vector<KGDiscoveredReceiver>& discovered,
                                  const std::optional<std::string>& selectedReceiverID);

// A failure left from the attempt before a new start reads as connecting while it is unchanged.
struct StaleFailureOutcome {
    std::optional<KGDisplaySenderStatusState> status;
    bool keepStale = false;
};
StaleFailureOutcome substituteStaleFailure(const std::optional<std::string>& staleFailure,
                                           const std::optional<KGDisplaySenderStatusState>& status);

// The receiver is joined to this computer by a cable that is not Thunderbolt: it advertises a USB
// address and no bridge address, a direct link exists, and no cable bridge is up. Before the
// model's 12 s latch.
struct CableFacts {
    std::vector<KGConnectionDiagnostics::LocalInterface> ipv4Interfaces;
    // Asked only when no cable bridge holds a link-local IPv4 address.
    std::function<std::vector<std::string>()> cableBridgeIPv6Interfaces;
    bool sessionOnThunderboltBridge = true;
};
bool looksUSBOnly(const KGDiscoveredReceiver& receiver, const CableFacts& facts);

} // namespace QELPhaseRules

} // namespace lumivane
