#include "model/QELEngineState.h"

#include "session/KGDisplaySenderSession.h"

namespace lumivane {

QELEngineState QELEngineState::of(const KGDisplaySenderSession* session) {
    QELEngineState state;
    if (!session) return state;
    state.status = session->statusState();
    state.isConnected = session->isConnected();
    state.isStreaming = session->isStreaming();
    state.hasFirstFrame = session->capture().sessionAckSent;
    state.security = session->qelSecurity();
    state.receiverUsesOwnDesktop = session->qelReceiverUsesOwnDesktop();
    return state;
}

} // namespace lumivane
