#pragma once
#include "link/QELSecurityState.h"
#include "model/QELReceiver.h"
#include "support/RawValueEnum.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// How far a connection being set up has come.
enum class QELStage { reaching, preparing, waitingForPicture };

// Why a connection shows as interrupted.
enum class QELReason {
    cableOrReceiverGone,
    notThunderboltCable,
    receiverQuit,
    couldNotConnect,
    captureFailed
};

// Why a failure happened, where the person can do something about it. For a capture failure:
// the desktop's screen sharing was cancelled, not allowed or stopped, PipeWire, which carries it,
// went away, or GNOME's compositor does not answer the screen cast's start. For a connection that could not
// be made: this computer has no interface for the chosen transport (no cable, no network). `none` for any
// other failure, and for every other reason.
enum class QELFailureCause {
    none,
    shareCancelled,
    shareNotAllowed,
    shareStopped,
    pipeWireGone,
    compositorSilent,
    noLocalInterface
};

// The note on the pairing sheet after a failed code.
enum class QELCodeNote { wrong, expired };

template <> struct EnumCases<QELStage> {
    static constexpr std::array<std::pair<QELStage, std::string_view>, 3> kCases{{
        {QELStage::reaching, "reaching"},
        {QELStage::preparing, "preparing"},
        {QELStage::waitingForPicture, "waitingForPicture"},
    }};
};

template <> struct EnumCases<QELReason> {
    static constexpr std::array<std::pair<QELReason, std::string_view>, 5> kCases{{
        {QELReason::cableOrReceiverGone, "cableOrReceiverGone"},
        {QELReason::notThunderboltCable, "notThunderboltCable"},
        {QELReason::receiverQuit, "receiverQuit"},
        {QELReason::couldNotConnect, "couldNotConnect"},
        {QELReason::captureFailed, "captureFailed"},
    }};
};

template <> struct EnumCases<QELFailureCause> {
    static constexpr std::array<std::pair<QELFailureCause, std::string_view>, 7> kCases{{
        {QELFailureCause::none, "none"},
        {QELFailureCause::shareCancelled, "shareCancelled"},
        {QELFailureCause::shareNotAllowed, "shareNotAllowed"},
        {QELFailureCause::shareStopped, "shareStopped"},
        {QELFailureCause::pipeWireGone, "pipeWireGone"},
        {QELFailureCause::compositorSilent, "compositorSilent"},
        {QELFailureCause::noLocalInterface, "noLocalInterface"},
    }};
};

template <> struct EnumCases<QELCodeNote> {
    static constexpr std::array<std::pair<QELCodeNote, std::string_view>, 2> kCases{{
        {QELCodeNote::wrong, "wrong"},
        {QELCodeNote::expired, "expired"},
    }};
};

// What every surface of the app shows, derived on each refresh from the engine. Equal when the
// case and every value it carries are equal; values a case does not carry keep their defaults.
class QELPhase {
public:
    enum class Kind {
        choose,
        ready,
        connecting,
        connected,
        interrupted,
        receiverUsesOwnDesktop,
        security,
        needsPermission,
        searching,
    };

    QELPhase() = default; // searching

    static QELPhase choose(std::vector<QELReceiver> receivers);
    static QELPhase ready(QELReceiver receiver);
    static QELPhase connecting(std::optional<QELReceiver> receiver, QELStage stage);
    static QELPhase connected(std::optional<QELReceiver> receiver);
    // The cause is kept where it can say something: a capture's for captureFailed, a missing
    // interface for couldNotConnect.
    static QELPhase interrupted(std::optional<QELReceiver> receiver, QELReason reason, bool retrying,
                                QELFailureCause cause = QELFailureCause::none);
    static QELPhase receiverUsesOwnDesktop(std::optional<QELReceiver> receiver);
    static QELPhase security(std::optional<QELReceiver> receiver, QELSecurityState state);
    // The cause is compositorSilent where the service that shows the screen is there but does not
    // answer.
    static QELPhase needsPermission(QELFailureCause cause = QELFailureCause::none) {
        QELPhase phase(Kind::needsPermission);
        phase.cause_ = cause;
        return phase;
    }
    static QELPhase searching() { return QELPhase(Kind::searching); }

    Kind kind() const { return kind_; }
    // choose: the listed receivers.
    const std::vector<QELReceiver>& receivers() const { return receivers_; }
    // ready (always present), connecting, connected, interrupted, receiverUsesOwnDesktop, security.
    const std::optional<QELReceiver>& receiver() const { return receiver_; }
    QELStage stage() const { return stage_; }
    QELReason reason() const { return reason_; }
    bool retrying() const { return retrying_; }
    QELFailureCause cause() const { return cause_; }
    const QELSecurityState& securityState() const { return security_; }

    // A short name for log lines: "connecting(reaching)", "interrupted(captureFailed, retrying)",
    // "interrupted(captureFailed, shareNotAllowed)".
    std::string logName() const;

    bool operator==(const QELPhase&) const = default;

private:
    explicit QELPhase(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::searching;
    std::vector<QELReceiver> receivers_;
    std::optional<QELReceiver> receiver_;
    QELStage stage_ = QELStage::reaching;
    QELReason reason_ = QELReason::cableOrReceiverGone;
    bool retrying_ = false;
    QELFailureCause cause_ = QELFailureCause::none;
    QELSecurityState security_;
};

} // namespace lumivane
