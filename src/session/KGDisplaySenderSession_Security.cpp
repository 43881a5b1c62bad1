// Securing a ready connection: the handshake start, the pairing hooks a person drives, the step
// handler, session-ready, the hello time-out and receivers that cannot encrypt.
#include "session/KGDisplaySenderSession.h"

#include "link/QELPairingStore.h"
#include "session/KGPairingCode.h"
#include "session/KGSessionServices.h"
#include "session/KGSessionText.h"
#include "support/QELLog.h"

namespace lumivane {

using namespace std::chrono_literals;

namespace {
using Kind = QELSecurityState::Kind;

constexpr double kHelloTimeoutSeconds = 3.0;

void logPairing(const std::string& line) {
    KGLog::connection().log(line);
}

// Receiver addresses and names come from the network.
std::string field(const std::string& text) {
    return logSafeField(text);
}

bool personOrRefusalInCharge(Kind kind) {
    return kind == Kind::needsCode || kind == Kind::locked || kind == Kind::refused ||
           kind == Kind::legacyReceiver || kind == Kind::wrongCode || kind == Kind::codeExpired;
}
} // namespace

std::string KGDisplaySenderSession::qelReceiverHint() const {
    if (auto receiver = sessionReceiver(services_->discoveredReceivers(), selectedReceiverID_, receiverIP_))
        return receiver->stableIdentity;
    const std::string selected = trimmedText(selectedReceiverID_);
    return selected.empty() ? receiverIP_ : selected;
}

void KGDisplaySenderSession::clearPendingCode() {
    if (qelPendingCode_) wipeSecret(*qelPendingCode_);
    qelPendingCode_.reset();
}

void KGDisplaySenderSession::qelBeginSession() {
    if (!qelLink_) return;
    auto link = qelLink_;
    qelIdentityChanged_ = false;
    if (link->mode() == QELSecureLink::Mode::plaintext) {
        setQelSecurity(QELSecurityState::unencrypted());
        logPairing("pairing: unencrypted session with " + field(receiverIP_) +
                   ": picture, sound, brightness and volume only");
        qelSessionReady();
        return;
    }
    if (!link->hasSession()) {
        setQelSecurity(QELSecurityState::refused(QELSecurityRefusal::senderKeychain));
        setStatus(KGDisplaySenderStatusState::connectionFailed("this computer's keyring is unavailable"));
        internalStop();
        return;
    }
    if (!qelPendingCode_) setQelSecurity(QELSecurityState::negotiating());
    auto expected = pairingStore_->expectedReceiverID(qelReceiverHint());
    std::optional<std::span<const uint8_t>> expectedID;
    if (expected) expectedID = std::span<const uint8_t>(*expected);
    auto step = link->start(expectedID, qelPendingCode_);
    armHelloTimeout();
    qelHandle(step, link);
}

void KGDisplaySenderSession::armHelloTimeout() {
    QPointer<KGDisplaySenderSession> weak(this);
    std::weak_ptr<QELSecureLink> weakLink = qelLink_;
    qelHelloTimeout_.startOnce(
        std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(kHelloTimeoutSeconds)),
        [weak, weakLink] {
            auto* self = weak.data();
            auto link = weakLink.lock();
            if (!self || !link || self->qelLink_ != link) return;
            if (link->mode() != QELSecureLink::Mode::negotiating) return;
            if (personOrRefusalInCharge(self->qelSecurity_.kind())) return;
            self->qelHelloTimedOut();
        });
}

void KGDisplaySenderSession::qelSubmitPairingCode(const std::string& code) {
    std::string digits = pairingCodeDigits(code);
    if (digits.size() != 6) {
        wipeSecret(digits);
        return;
    }
    if (qelLink_ && qelLink_->mode() == QELSecureLink::Mode::negotiating &&
        qelSecurity_.kind() == Kind::needsCode) {
        auto link = qelLink_;
        setQelSecurity(QELSecurityState::checkingCode());
        // The link takes an optional: build it here so that no unwiped temporary copy is made.
        std::optional<std::string> submitted;
        moveSecret(digits, submitted.emplace());
        auto step = link->submit(submitted);
        wipeSecret(*submitted);
        qelHandle(step, link);
        return;
    }
    clearPendingCode();
    moveSecret(digits, qelPendingCode_.emplace());
    setQelSecurity(QELSecurityState::checkingCode());
    if (!connection_) connect();
}

void KGDisplaySenderSession::qelCodeExpired() {
    if (!qelLink_ || qelLink_->mode() != QELSecureLink::Mode::negotiating ||
        qelSecurity_.kind() != Kind::needsCode)
        return;
    qelLink_->submit(std::nullopt);
    clearPendingCode();
    setQelSecurity(QELSecurityState::codeExpired());
    setStatus(KGDisplaySenderStatusState::connectionFailed("pairing code expired"));
    internalStop();
}

void KGDisplaySenderSession::qelCancelPairing() {
    clearPendingCode();
    if (qelLink_ && qelLink_->mode() == QELSecureLink::Mode::negotiating &&
        qelSecurity_.kind() == Kind::needsCode)
        qelLink_->submit(std::nullopt);
    setQelSecurity(QELSecurityState::none());
    stop(true, nullptr);
}

void KGDisplaySenderSession::qelConnectUnencrypted() {
    if (!QELPairingStore::allowUnencrypted()) {
        setQelSecurity(QELSecurityState::refused(QELSecurityRefusal::unencryptedNotAllowed));
        return;
    }
    qelAllowUnencrypted_ = true;
    setQelSecurity(QELSecurityState::negotiating());
    if (!connection_) connect();
}

void KGDisplaySenderSession::qelHandle(const QELSecureLink::Step& step,
                                       const std::shared_ptr<QELSecureLink>& link) {
    if (!link || link != qelLink_) return;
    const int32_t events = step.events;
    if (events & QEL_SEC_EV_ID_CHANGED) {
        qelIdentityChanged_ = true;
        logPairing("pairing: " + field(receiverIP_) + " has a different key than when it was paired");
    }
    if ((events & QEL_SEC_EV_PAIRED) && step.peerID) {
        pairingStore_->rememberReceiver(qelReceiverHint(), *step.peerID);
        logPairing("pairing: paired with " + field(step.peerName));
    }
    if (events & QEL_SEC_EV_SECURE) {
        clearPendingCode();
        if (step.peerID) pairingStore_->rememberReceiver(qelReceiverHint(), *step.peerID);
        setQelSecurity(QELSecurityState::encrypted(step.peerName));
        logPairing("pairing: encrypted session with " + field(step.peerName));
        qelSessionReady();
        return;
    }
    if (events & QEL_SEC_EV_NEED_CODE) {
        setQelSecurity(QELSecurityState::needsCode(step.codeSeconds, qelIdentityChanged_));
        return;
    }
    if (!(events & QEL_SEC_EV_CLOSED)) return;

    clearPendingCode();
    const int32_t peer = step.peerError;
    const int32_t local = step.localError;
    auto fail = [this](QELSecurityState security, const std::string& text) {
        setQelSecurity(std::move(security));
        setStatus(KGDisplaySenderStatusState::connectionFailed(text));
        internalStop();
    };
    using R = QELSecurityRefusal;
    if (events & QEL_SEC_EV_WRONG_CODE) return fail(QELSecurityState::wrongCode(), "wrong pairing code");
    if (events & QEL_SEC_EV_LOCKED) return fail(QELSecurityState::locked(step.lockSeconds), "pairing locked");
    if (peer == QEL_SEC_ERR_NOT_PAIRED) {
        // The receiver forgot this computer: pair afresh, but only once per connect, so that a
        // receiver that keeps answering so does not make the session redial in a loop.
        const bool again = !qelRepairedThisConnect_;
        logPairing("pairing: " + field(receiverIP_) + " does not know this computer any more; " +
                   (again ? "pairing again" : "not pairing again on this connect"));
        fail(QELSecurityState::negotiating(), "pairing needed");
        if (!again) return;
        clearPendingCode();
        qelPendingCode_ = std::string();
        qelRepairRedial_ = true;
        connect();
        return;
    }
    if (peer == QEL_SEC_ERR_CODE_EXPIRED)
        return fail(QELSecurityState::codeExpired(), "pairing code expired");
    if (local == QEL_SEC_ERR_PAIRING_CLOSED)
        return fail(QELSecurityState::refused(R::notOnCable), "pairing needs the cable");
    if (peer == QEL_SEC_ERR_KEYSTORE)
        return fail(QELSecurityState::refused(R::receiverKeychain), "the iMac cannot read its keychain");
    if (peer == QEL_SEC_ERR_PAIRING_CLOSED)
        return fail(QELSecurityState::refused(R::notOnCable), "pairing needs the cable");
    if (local == QEL_SEC_ERR_KEYSTORE)
        return fail(QELSecurityState::refused(R::senderKeychain), "this computer's keyring is unavailable");
    if (peer == QEL_SEC_ERR_VERSION)
        return fail(QELSecurityState::refused(R::version), "protocol version mismatch");
    if (local == QEL_SEC_ERR_CANCELLED) return fail(QELSecurityState::none(), "pairing cancelled");
    if (local == QEL_SEC_ERR_VERSION)
        return fail(QELSecurityState::refused(R::version), "protocol version mismatch");
    if (peer == QEL_SEC_ERR_CANCELLED) return fail(QELSecurityState::none(), "pairing cancelled");
    fail(QELSecurityState::refused(R::protocolError),
         "handshake failed (local " + std::to_string(local) + ", receiver " + std::to_string(peer) + ")");
}

void KGDisplaySenderSession::qelSessionReady() {
    qelHelloTimeout_.stop();
    if (transportKind_ == KGTransportKind::thunderboltBridge)
        services_->rememberBridgeAddress(receiverIP_, selectedReceiverID_);
    startHeartbeat();
    sendHello();
    sendInputControlModeUpdate();
    sendBrightnessUpdate();
    sendVolumeUpdate();
}

void KGDisplaySenderSession::qelHelloTimedOut() {
    if (!pairingStore_->expectedReceiverID(qelReceiverHint())) {
        qelLegacyReceiverDetected();
        return;
    }
    logPairing("pairing: " + field(receiverIP_) +
               " did not answer the handshake in 3.000000 s; paired before, so " +
               "retrying instead of downgrading");
    setQelSecurity(QELSecurityState::none());
    setStatus(KGDisplaySenderStatusState::connectionFailed("no handshake reply"));
    internalStop();
}

void KGDisplaySenderSession::qelLegacyReceiverDetected() {
    const bool previouslyPaired = pairingStore_->expectedReceiverID(qelReceiverHint()).has_value();
    logPairing("pairing: " + field(receiverIP_) +
               " does not support encrypted connections (previously paired: " +
               (previouslyPaired ? "true" : "false") + ")");
    if (QELPairingStore::allowUnencrypted()) {
        setQelSecurity(QELSecurityState::legacyReceiver(previouslyPaired));
        setStatus(KGDisplaySenderStatusState::connectionFailed(
            "the receiver does not support encrypted connections"));
    } else {
        setQelSecurity(QELSecurityState::refused(QELSecurityRefusal::unencryptedNotAllowed));
        setStatus(KGDisplaySenderStatusState::connectionFailed("unencrypted connections are turned off"));
    }
    internalStop();
}

} // namespace lumivane
