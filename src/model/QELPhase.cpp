#include "model/QELPhase.h"

#include "model/QELStateText.h"

namespace lumivane {

QELPhase QELPhase::choose(std::vector<QELReceiver> receivers) {
    QELPhase phase(Kind::choose);
    phase.receivers_ = std::move(receivers);
    return phase;
}

QELPhase QELPhase::ready(QELReceiver receiver) {
    QELPhase phase(Kind::ready);
    phase.receiver_ = std::move(receiver);
    return phase;
}

QELPhase QELPhase::connecting(std::optional<QELReceiver> receiver, QELStage stage) {
    QELPhase phase(Kind::connecting);
    phase.receiver_ = std::move(receiver);
    phase.stage_ = stage;
    return phase;
}

QELPhase QELPhase::connected(std::optional<QELReceiver> receiver) {
    QELPhase phase(Kind::connected);
    phase.receiver_ = std::move(receiver);
    return phase;
}

QELPhase QELPhase::interrupted(std::optional<QELReceiver> receiver, QELReason reason, bool retrying,
                               QELFailureCause cause) {
    QELPhase phase(Kind::interrupted);
    phase.receiver_ = std::move(receiver);
    phase.reason_ = reason;
    phase.retrying_ = retrying;
    const bool fits = cause == QELFailureCause::noLocalInterface ? reason == QELReason::couldNotConnect
                                                                 : reason == QELReason::captureFailed;
    if (fits) phase.cause_ = cause;
    return phase;
}

QELPhase QELPhase::receiverUsesOwnDesktop(std::optional<QELReceiver> receiver) {
    QELPhase phase(Kind::receiverUsesOwnDesktop);
    phase.receiver_ = std::move(receiver);
    return phase;
}

QELPhase QELPhase::security(std::optional<QELReceiver> receiver, QELSecurityState state) {
    QELPhase phase(Kind::security);
    phase.receiver_ = std::move(receiver);
    phase.security_ = std::move(state);
    return phase;
}

std::string QELPhase::logName() const {
    switch (kind_) {
    case Kind::choose:
        return "choose(" + std::to_string(receivers_.size()) + ")";
    case Kind::ready:
        return "ready";
    case Kind::connecting:
        return "connecting(" + std::string(rawValue(stage_)) + ")";
    case Kind::connected:
        return "connected";
    case Kind::interrupted:
        return "interrupted(" + std::string(rawValue(reason_)) +
               (cause_ != QELFailureCause::none ? ", " + std::string(rawValue(cause_)) : "") +
               (retrying_ ? ", retrying" : "") + ")";
    case Kind::receiverUsesOwnDesktop:
        return "receiverUsesOwnDesktop";
    case Kind::security:
        return "security(" + textualForm(security_) + ")";
    case Kind::needsPermission:
        return cause_ != QELFailureCause::none ? "needsPermission(" + std::string(rawValue(cause_)) + ")"
                                               : "needsPermission";
    case Kind::searching:
        return "searching";
    }
    return "searching";
}

} // namespace lumivane
