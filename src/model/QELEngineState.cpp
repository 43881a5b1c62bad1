#include "model/QELEngineState.h"

#include "model/QELPhaseRules.h"
#include "session/KGDisplaySenderSession.h"

namespace lumivane {

QELEngineState QELEngineState::of(const KGDisplaySenderSession* session) {
    QELEngineState state;
    if (!session) return state;
    state.status = session->statusState();
    if (const auto error = session->captureFailure())
        state.captureCause = QELPhaseRules::captureCause(*error);
    state.isConnected = session->isConnected();
    state.isStreaming = session->isStreaming();
    state.hasFirstFrame = session->capture().sessionAckSent;
    state.security = session->qelSecurity();
    state.receiverUsesOwnDesktop = session->qelReceiverUsesOwnDesktop();
    return state;
}

} // namespace lumivane
