#include "ui/menu/QELStatusMenuShape.h"

#include "model/QELSenderModel.h"

namespace lumivane {

namespace {
using K = QELPhase::Kind;
using S = QELSecurityState::Kind;

bool isCodeState(S kind) {
    return kind == S::needsCode || kind == S::checkingCode || kind == S::wrongCode || kind == S::codeExpired;
}
} // namespace

bool qelPhaseOffersWindow(const QELPhase& phase) {
    switch (phase.kind()) {
    case K::choose:
    case K::interrupted:
    case K::receiverUsesOwnDesktop:
    case K::needsPermission:
    case K::searching:
        return true;
    case K::ready:
    case K::connecting:
    case K::connected:
        return false;
    case K::security: {
        const S s = phase.securityState().kind();
        return isCodeState(s) || s == S::locked || s == S::refused || s == S::legacyReceiver;
    }
    }
    return false;
}

QELSecurityState qelEffectiveSecurity(const QELSenderModel& model) {
    if (model.phase().kind() == K::security) return model.phase().securityState();
    return model.security();
}

std::optional<std::string> qelSecurityViewKey(const QELPhase& phase) {
    if (phase.kind() != K::security) return std::nullopt;
    return isCodeState(phase.securityState().kind()) ? "code" : "question";
}

QELStatusMenuShape QELStatusMenuShape::of(const QELSenderModel& model,
                                          const std::optional<std::string>& update) {
    const QELPhase& phase = model.phase();
    QELStatusMenuShape shape;
    shape.showing = phase.kind() == K::connected;
    shape.unencrypted = shape.showing && qelEffectiveSecurity(model).kind() == S::unencrypted;
    shape.canDisconnect = model.offersDisconnect();
    // While GNOME's compositor is silent the phase asks for the screen even under a session that
    // still shows.
    shape.disconnectEndsPicture =
        shape.canDisconnect &&
        (shape.showing || (phase.kind() == K::needsPermission && model.sessionShows()));
    shape.volume = model.sound() != QELSound::onlyThisMac;
    shape.screenSharing = shape.showing && model.viewedWithScreenSharing();
    shape.offersWindow = qelPhaseOffersWindow(phase);
    if ((phase.kind() == K::ready || (phase.kind() == K::interrupted && !phase.retrying())) &&
        phase.receiver())
        shape.connectable = phase.receiver()->id;
    if (phase.kind() == K::choose)
        for (const auto& receiver : phase.receivers())
            shape.choices.push_back(receiver.id);
    shape.update = update;
    return shape;
}

} // namespace lumivane
