#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane {

// Why a connection cannot be secured.
enum class QELSecurityRefusal {
    notOnCable,
    receiverKeychain,
    senderKeychain,
    version,
    protocolError,
    cancelled,
    unencryptedNotAllowed,
};

std::string_view refusalName(QELSecurityRefusal refusal);

// The security of one connection as every surface shows it. Equal when the case and its
// payloads are equal; payload fields of other cases keep their defaults.
class QELSecurityState {
public:
    enum class Kind {
        none,
        negotiating,
        needsCode,
        checkingCode,
        wrongCode,
        codeExpired,
        locked,
        refused,
        legacyReceiver,
        encrypted,
        unencrypted,
    };

    QELSecurityState() = default;

    static QELSecurityState none() { return QELSecurityState(Kind::none); }
    static QELSecurityState negotiating() { return QELSecurityState(Kind::negotiating); }
    static QELSecurityState needsCode(int64_t secondsLeft, bool identityChanged);
    static QELSecurityState checkingCode() { return QELSecurityState(Kind::checkingCode); }
    static QELSecurityState wrongCode() { return QELSecurityState(Kind::wrongCode); }
    static QELSecurityState codeExpired() { return QELSecurityState(Kind::codeExpired); }
    // A receiver always refuses for at least a second.
    static QELSecurityState locked(int64_t seconds);
    static QELSecurityState refused(QELSecurityRefusal refusal);
    static QELSecurityState legacyReceiver(bool previouslyPaired);
    static QELSecurityState encrypted(std::string receiverName);
    static QELSecurityState unencrypted() { return QELSecurityState(Kind::unencrypted); }

    Kind kind() const { return kind_; }
    int64_t secondsLeft() const { return secondsLeft_; }
    bool identityChanged() const { return identityChanged_; }
    int64_t lockSeconds() const { return lockSeconds_; }
    QELSecurityRefusal refusal() const { return refusal_; }
    bool previouslyPaired() const { return previouslyPaired_; }
    const std::string& receiverName() const { return receiverName_; }

    // A pairing question, or an outcome the person has to read (a lock, a refusal, an old
    // receiver, a wrong or expired code): the automation leaves such a session alone, and a
    // person's stop keeps the state visible.
    bool awaitsPairingAnswer() const;

    // "refused(protocolError)", "encrypted(Kitchen iMac)": for diagnostics, not for people.
    std::string description() const;

    bool operator==(const QELSecurityState&) const = default;

private:
    explicit QELSecurityState(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::none;
    int64_t secondsLeft_ = 0;
    bool identityChanged_ = false;
    int64_t lockSeconds_ = 0;
    QELSecurityRefusal refusal_ = QELSecurityRefusal::protocolError;
    bool previouslyPaired_ = false;
    std::string receiverName_;
};

} // namespace lumivane
