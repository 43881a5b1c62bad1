#include "model/QELStrings.h"

#include "model/QELDesktopWords.h"

namespace lumivane {

std::string QELStrings::status(const QELPhase& phase) const {
    using K = QELPhase::Kind;
    const auto name = [&]() -> std::optional<std::string> {
        if (phase.receiver()) return phase.receiver()->name;
        return std::nullopt;
    };
    switch (phase.kind()) {
    case K::choose:
        return text("phase.status.choose");
    case K::ready:
        return text("phase.status.ready", {{"name", name().value_or("")}});
    case K::connecting:
        return connectingTitle(name()) + "…";
    case K::connected:
        return connectedTitle(name());
    case K::interrupted:
        return interruptedTitle(phase.reason(), phase.cause()) +
               (phase.retrying() ? text("phase.status.trying_again") : "");
    case K::receiverUsesOwnDesktop:
        return text("phase.status.receiver_uses_own_desktop");
    case K::security:
        switch (phase.securityState().kind()) {
        case QELSecurityState::Kind::needsCode:
        case QELSecurityState::Kind::wrongCode:
        case QELSecurityState::Kind::codeExpired:
            return text("phase.status.waiting_for_code");
        case QELSecurityState::Kind::checkingCode:
            return text("phase.status.checking_code");
        case QELSecurityState::Kind::locked:
            return text("phase.status.locked");
        default:
            return text("phase.status.waiting_for_answer");
        }
    case K::needsPermission:
        return text(QELDesktopWords::screenPermissionStatus(places, phase.cause() ==
                                                                        QELFailureCause::compositorSilent));
    case K::searching:
        return text("phase.status.searching");
    }
    return {};
}

std::string QELStrings::connectingTitle(const std::optional<std::string>& receiverName) const {
    if (!receiverName) return text("phase.connecting.title");
    return text("phase.connecting.title_named", {{"name", *receiverName}});
}

std::string QELStrings::stage(QELStage stage) const {
    switch (stage) {
    case QELStage::reaching:
        return text("phase.stage.reaching");
    case QELStage::preparing:
        return text("phase.stage.preparing");
    case QELStage::waitingForPicture:
        return text("phase.stage.waiting_for_picture");
    }
    return {};
}

std::string QELStrings::connectedTitle(const std::optional<std::string>& receiverName) const {
    if (!receiverName) return text("phase.connected.title");
    return text("phase.connected.title_named", {{"name", *receiverName}});
}

namespace {

// A capture failure's texts for its cause. Only an ending the desktop or PipeWire caused by itself
// is tried again by itself, and says so; a refusal waits for the person.
struct CauseKeys {
    const char* title;
    const char* hint;
    const char* hintRetrying;
};

std::optional<CauseKeys> causeKeys(QELFailureCause cause) {
    switch (cause) {
    case QELFailureCause::none:
    case QELFailureCause::noLocalInterface: // not a capture's
        break;
    case QELFailureCause::shareCancelled:
        return CauseKeys{"phase.interrupted.title.capture_failed.share_cancelled",
                         "phase.interrupted.hint.capture_failed.share_cancelled",
                         "phase.interrupted.hint.capture_failed.share_cancelled"};
    case QELFailureCause::shareNotAllowed:
        return CauseKeys{"phase.interrupted.title.capture_failed.share_not_allowed",
                         "phase.interrupted.hint.capture_failed.share_not_allowed",
                         "phase.interrupted.hint.capture_failed.share_not_allowed"};
    case QELFailureCause::shareStopped:
        return CauseKeys{"phase.interrupted.title.capture_failed.share_stopped",
                         "phase.interrupted.hint.capture_failed.share_stopped",
                         "phase.interrupted.hint.capture_failed.share_stopped.retrying"};
    case QELFailureCause::pipeWireGone:
        return CauseKeys{"phase.interrupted.title.capture_failed.pipewire_gone",
                         "phase.interrupted.hint.capture_failed.pipewire_gone",
                         "phase.interrupted.hint.capture_failed.pipewire_gone.retrying"};
    case QELFailureCause::compositorSilent:
        return CauseKeys{"phase.interrupted.title.capture_failed.compositor_silent",
                         "phase.interrupted.hint.capture_failed.compositor_silent",
                         "phase.interrupted.hint.capture_failed.compositor_silent.retrying"};
    }
    return std::nullopt;
}

} // namespace

std::string QELStrings::interruptedTitle(QELReason reason, QELFailureCause cause) const {
    if (const auto keys = causeKeys(cause); keys && reason == QELReason::captureFailed)
        return text(keys->title);
    switch (reason) {
    case QELReason::cableOrReceiverGone:
        return text("phase.interrupted.title.cable_or_receiver_gone");
    case QELReason::notThunderboltCable:
        return text("phase.interrupted.title.not_thunderbolt_cable");
    case QELReason::receiverQuit:
        return text("phase.interrupted.title.receiver_quit");
    case QELReason::couldNotConnect:
        return text("phase.interrupted.title.could_not_connect");
    case QELReason::captureFailed:
        return text("phase.interrupted.title.capture_failed");
    }
    return {};
}

std::string QELStrings::interruptedHint(QELReason reason, bool retrying, bool overNetwork,
                                        QELFailureCause cause) const {
    if (const auto keys = causeKeys(cause); keys && reason == QELReason::captureFailed)
        return text(retrying ? keys->hintRetrying : keys->hint);
    switch (reason) {
    case QELReason::cableOrReceiverGone:
        if (overNetwork)
            return text(retrying ? "phase.interrupted.hint.cable_or_receiver_gone.network.retrying"
                                 : "phase.interrupted.hint.cable_or_receiver_gone.network");
        return text(retrying ? "phase.interrupted.hint.cable_or_receiver_gone.retrying"
                             : "phase.interrupted.hint.cable_or_receiver_gone");
    case QELReason::notThunderboltCable:
        return text(retrying ? "phase.interrupted.hint.not_thunderbolt_cable.retrying"
                             : "phase.interrupted.hint.not_thunderbolt_cable");
    case QELReason::receiverQuit:
        return text("phase.interrupted.hint.receiver_quit");
    case QELReason::couldNotConnect:
        if (cause == QELFailureCause::noLocalInterface) {
            if (retrying)
                return text(overNetwork
                                ? "phase.interrupted.hint.could_not_connect.no_network_interface.retrying"
                                : "phase.interrupted.hint.could_not_connect.no_cable_interface.retrying");
            return text(overNetwork ? "phase.interrupted.hint.could_not_connect.no_network_interface"
                                    : "phase.interrupted.hint.could_not_connect.no_cable_interface");
        }
        return text(overNetwork ? "phase.interrupted.hint.could_not_connect.network"
                                : "phase.interrupted.hint.could_not_connect");
    case QELReason::captureFailed:
        return text(QELDesktopWords::captureFailedHint(places),
                    {{"picture", pictureName(KGDisplayCapturePreset::smooth1440p60)}});
    }
    return {};
}

std::string QELStrings::refused(QELSecurityRefusal refusal) const {
    switch (refusal) {
    case QELSecurityRefusal::notOnCable:
        return text("phase.refused.not_on_cable");
    case QELSecurityRefusal::receiverKeychain:
        return text("phase.refused.receiver_keychain");
    case QELSecurityRefusal::senderKeychain:
        return text("phase.refused.sender_keychain", {{"folder", pairingKeysFolder()}});
    case QELSecurityRefusal::version:
        return text("phase.refused.version");
    case QELSecurityRefusal::protocolError:
        return text("phase.refused.protocol_error");
    case QELSecurityRefusal::cancelled:
        return text("phase.refused.cancelled");
    case QELSecurityRefusal::unencryptedNotAllowed:
        return text("phase.refused.unencrypted_not_allowed");
    }
    return {};
}

std::string QELStrings::codeLocked(int64_t seconds) const {
    return text(seconds == 1 ? "phase.code_locked.one" : "phase.code_locked.other",
                {{"seconds", std::to_string(seconds)}});
}

} // namespace lumivane
