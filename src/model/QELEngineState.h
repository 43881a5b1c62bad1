#pragma once
#include "link/QELSecurityState.h"
#include "model/QELPhase.h"
#include "model/QELReceiver.h"
#include "support/KGDisplaySenderStatusState.h"

#include <optional>
#include <vector>

namespace lumivane {

class KGDisplaySenderSession;

// The snapshot of the engine that the phase rules read, taken on every refresh of the model.
struct QELEngineState {
    bool hasPermission = true;
    // Without it: what shows the screen is there but does not answer.
    bool permissionUnanswered = false;
    std::optional<KGDisplaySenderStatusState> status;
    // Why the capture ended, while the status it set shows.
    QELFailureCause captureCause = QELFailureCause::none;
    bool isConnected = false;
    bool isStreaming = false;
    // The first encoded frame of the current stream was handled and acknowledged.
    bool hasFirstFrame = false;
    // The automation's continuous connection loop runs.
    bool retrying = false;
    std::vector<QELReceiver> receivers;
    std::optional<QELReceiver> target;
    QELSecurityState security;
    std::optional<QELCodeNote> codeNote;
    bool receiverUsesOwnDesktop = false;
    bool notThunderboltCable = false;
    // While a connection failure shows: this computer has no interface for the session's
    // transport, so no attempt over it can work.
    bool noLocalInterface = false;

    // The session's own fields; the model fills in the rest.
    static QELEngineState of(const KGDisplaySenderSession* session);
};

} // namespace lumivane
