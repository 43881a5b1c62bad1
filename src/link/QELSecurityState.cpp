#include "link/QELSecurityState.h"

#include <algorithm>

namespace lumivane {

std::string_view refusalName(QELSecurityRefusal refusal) {
    switch (refusal) {
    case QELSecurityRefusal::notOnCable:
        return "notOnCable";
    case QELSecurityRefusal::receiverKeychain:
        return "receiverKeychain";
    case QELSecurityRefusal::senderKeychain:
        return "senderKeychain";
    case QELSecurityRefusal::version:
        return "version";
    case QELSecurityRefusal::protocolError:
        return "protocolError";
    case QELSecurityRefusal::cancelled:
        return "cancelled";
    case QELSecurityRefusal::unencryptedNotAllowed:
        return "unencryptedNotAllowed";
    }
    return "protocolError";
}

QELSecurityState QELSecurityState::needsCode(int64_t secondsLeft, bool identityChanged) {
    QELSecurityState state(Kind::needsCode);
    state.secondsLeft_ = secondsLeft;
    state.identityChanged_ = identityChanged;
    return state;
}

QELSecurityState QELSecurityState::locked(int64_t seconds) {
    QELSecurityState state(Kind::locked);
    state.lockSeconds_ = std::max<int64_t>(1, seconds);
    return state;
}

QELSecurityState QELSecurityState::refused(QELSecurityRefusal refusal) {
    QELSecurityState state(Kind::refused);
    state.refusal_ = refusal;
    return state;
}

QELSecurityState QELSecurityState::legacyReceiver(bool previouslyPaired) {
    QELSecurityState state(Kind::legacyReceiver);
    state.previouslyPaired_ = previouslyPaired;
    return state;
}

QELSecurityState QELSecurityState::encrypted(std::string receiverName) {
    QELSecurityState state(Kind::encrypted);
    state.receiverName_ = std::move(receiverName);
    return state;
}

bool QELSecurityState::awaitsPairingAnswer() const {
    switch (kind_) {
    case Kind::needsCode:
    case Kind::locked:
    case Kind::refused:
    case Kind::legacyReceiver:
    case Kind::wrongCode:
    case Kind::codeExpired:
        return true;
    case Kind::none:
    case Kind::negotiating:
    case Kind::checkingCode:
    case Kind::encrypted:
    case Kind::unencrypted:
        return false;
    }
    return false;
}

std::string QELSecurityState::description() const {
    const auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
    switch (kind_) {
    case Kind::none:
        return "none";
    case Kind::negotiating:
        return "negotiating";
    case Kind::needsCode:
        return "needsCode(" + std::to_string(secondsLeft_) + ", " + flag(identityChanged_) + ")";
    case Kind::checkingCode:
        return "checkingCode";
    case Kind::wrongCode:
        return "wrongCode";
    case Kind::codeExpired:
        return "codeExpired";
    case Kind::locked:
        return "locked(" + std::to_string(lockSeconds_) + ")";
    case Kind::refused:
        return "refused(" + std::string(refusalName(refusal_)) + ")";
    case Kind::legacyReceiver:
        return "legacyReceiver(" + flag(previouslyPaired_) + ")";
    case Kind::encrypted:
        return "encrypted(" + receiverName_ + ")";
    case Kind::unencrypted:
        return "unencrypted";
    }
    return "none";
}

} // namespace lumivane
