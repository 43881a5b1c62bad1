// The model's entry points for desktop shortcuts and scripts: each carries a request out through
// the model's ordinary operations and turns a refusal into one sentence.
#include "model/QELSenderModel.h"

#include "model/QELDurations.h"
#include "model/QELIntentRules.h"
#include "model/QELTexts.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/Permissions.h"
#include "service/KGDisplaySenderService.h"
#include "support/QELLog.h"

namespace lumivane {

namespace {

using Case = KGDisplaySenderStatusState::Case;
using Kind = QELPhase::Kind;
using Plan = QELIntentRules::ConnectPlan;

constexpr const char* kAudioRelay = "audio-relay";

// Waits hold the model weakly: a model that goes away ends them at the next poll.
QCoro::Task<> pollWhile(QPointer<QELSenderModel> model, Clock& clock, double deadline,
                        std::function<bool(const QELSenderModel&)> condition) {
    while (model && condition(*model) && clock.uptimeSeconds() < deadline)
        co_await sleepOn(clock, nanosecondsOf(QELSenderModel::kShortcutPollSeconds));
}

std::string chooseOneSentence(const QELStrings& strings) {
    return QELTexts::englishOrChinese(strings.zh).utf8("app.shortcut.choose_one");
}

// The receiver's setting by the receiver's name; this computer's are said in its desktop's words.
std::string receiverSettingName(const QELStrings& strings, Permissions::Kind kind) {
    return QELTexts::englishOrChinese(strings.zh)
        .utf8(kind == Permissions::Kind::inputMonitoring ? "app.setting.input_monitoring"
                                                         : "app.setting.accessibility");
}

} // namespace

QCoro::Task<> QELSenderModel::waitForIMacsAfterLaunch() {
    return pollWhile(QPointer<QELSenderModel>(this), *clock_, flow_.createdAt + kLaunchGraceSeconds,
                     [](const QELSenderModel& model) { return model.iMacsInSight().empty(); });
}

QCoro::Task<QELSenderModel::ShortcutOutcome>
QELSenderModel::connectForShortcut(std::optional<std::string> asked) {
    QPointer<QELSenderModel> weak(this);
    Clock& clock = *clock_;
    co_await waitForIMacsAfterLaunch();
    if (!weak) co_return std::nullopt;

    const QELPhase phase = weak->phase();
    std::optional<QELReceiver> target;
    if (weak->service_) target = weak->current(*weak->service_);
    const Plan plan = QELIntentRules::connectPlan(asked, phase, target, weak->iMacsInSight());
    const QELStrings strings = weak->strings();
    switch (plan.kind) {
    case Plan::Kind::connect:
        weak->connect(*plan.receiver);
        break;
    case Plan::Kind::replace:
        if (auto* s = weak->session())
            s->stop(KGDisplaySenderStatusState(Case::stopped), false,
                    KGDisplaySenderSession::kReasonInternalStop);
        weak->connect(*plan.receiver);
        break;
    case Plan::Kind::nothing:
        break;
    case Plan::Kind::refuseWithStatus:
        co_return QELIntentFailure{strings.status(phase)};
    case Plan::Kind::noIMac:
        co_return QELIntentFailure{strings.shortcutNoIMac()};
    case Plan::Kind::chooseIMac:
        co_return QELIntentFailure{chooseOneSentence(strings)};
    }

    // A connection that fails once started is no failure of the shortcut: the phase shows it.
    co_await pollWhile(weak, clock, clock.uptimeSeconds() + kShortcutStartWaitSeconds,
                       [](const QELSenderModel& model) { return model.phase().kind() == Kind::ready; });
    co_await pollWhile(weak, clock, clock.uptimeSeconds() + kShortcutConnectWaitSeconds,
                       [](const QELSenderModel& model) { return model.phase().kind() == Kind::connecting; });
    co_return std::nullopt;
}

bool QELSenderModel::offersDisconnect() const {
    switch (phase_.kind()) {
    case Kind::connecting:
    case Kind::connected:
    case Kind::security:
        return true;
    case Kind::interrupted:
        return phase_.retrying();
    case Kind::needsPermission:
        // GNOME's compositor is silent while a session shows, or while something waits for its
        // answer to dial.
        return goesOnAtTheAnswer();
    default:
        return false;
    }
}

void QELSenderModel::disconnectForShortcut() {
    if (offersDisconnect()) disconnect(true);
}

QCoro::Task<QELSenderModel::ShortcutOutcome>
QELSenderModel::setPictureForShortcut(KGDisplayCapturePreset preset) {
    QPointer<QELSenderModel> weak(this);
    co_await waitForIMacsAfterLaunch();
    if (!weak) co_return std::nullopt;

    if (!weak->service_ ? !weak->knownReceiverName() : weak->receiverKey().empty())
        co_return QELIntentFailure{weak->strings().shortcutNoIMac()};
    // Unlike the menu's list, the picture in force is not added: a shortcut asks for a new one. A
    // receiver that reported no panel is offered every picture.
    const QELPictureRules::Panel panel = weak->receiverPanel(true);
    if (panel.width)
        if (auto refusal = QELPictureRules::refusal(preset, panel))
            co_return QELIntentFailure{weak->strings().pictureRefused(preset, *refusal, *panel.width)};
    weak->setPicture(preset);
    co_return std::nullopt;
}

QELSenderModel::ShortcutOutcome QELSenderModel::setInputRoleForShortcut(QELInputRole role) {
    using P = Permissions::Kind;
    bool thisInputMonitoring = false;
    bool thisAccessibility = false;
    std::optional<bool> receiverAccessibility;
    std::optional<bool> receiverInputMonitoring;
    if (service_) {
        thisInputMonitoring = permissions_->granted(P::inputMonitoring);
        thisAccessibility = permissions_->granted(P::accessibility);
        if (!service_->sessions().empty()) {
            const auto& first = *service_->sessions().front();
            receiverAccessibility = first.receiverAccessibilityTrustedHint();
            receiverInputMonitoring = first.receiverInputMonitoringTrustedHint();
        }
    }
    const QELStrings strings = this->strings();
    // What is missing, then how to allow it, joined by ". " in every language, Chinese too.
    auto refusal = [](const std::string& missing, const std::string& hint) {
        return QELIntentFailure{missing + ". " + hint};
    };
    auto missingHere = [&](P kind) {
        const bool silent = unanswered(kind);
        return refusal(strings.thisComputerPermissionMissing(kind, silent),
                       strings.thisComputerPermissionHint(kind, silent));
    };
    auto missingThere = [&](P kind) {
        const std::string name = receiverSettingName(strings, kind);
        return refusal(strings.permissionMissing(name), strings.iMacPermissionHint(name));
    };
    // The receiver's permission counts only when it reported it as not granted.
    switch (role) {
    case QELInputRole::off:
        break;
    case QELInputRole::macControlsIMac:
        if (!thisInputMonitoring) return missingHere(P::inputMonitoring);
        if (receiverAccessibility == false) return missingThere(P::accessibility);
        break;
    case QELInputRole::iMacControlsMac:
        if (!thisAccessibility) return missingHere(P::accessibility);
        if (receiverInputMonitoring == false) return missingThere(P::inputMonitoring);
        break;
    }
    setInputRole(role);
    return std::nullopt;
}

void QELSenderModel::setSound(QELSound value) {
    const bool onIMac = value != QELSound::onlyThisMac;
    auto* s = session();
    // The relay is on but no sound is captured yet: the same choice again must restart it.
    const bool relayPending =
        onIMac && s && s->isStreaming() && s->audioEnabled() && !s->capture().qelCapturingAudio;
    if (value == sound() && !relayPending) return;
    if (!service_) {
        publish(preview_.sound, value);
        return;
    }
    const bool relayWasOn =
        capabilityEnabled(kAudioRelay) && (s ? s->audioEnabled() : service_->audioEnabled());
    if (onIMac) setSoundOnlyOnIMac(value == QELSound::onlyIMac);
    Q_EMIT changed();

    const bool capturing = s && s->capture().qelCapturingAudio;
    if (onIMac && !capturing && (!relayWasOn || (s && s->isStreaming()))) {
        QPointer<QELSenderModel> weak(this);
        auto change = [weak] {
            if (!weak || !weak->service_) return;
            if (weak->hooks_.setAddon) weak->hooks_.setAddon(kAudioRelay, true);
            if (auto* session = weak->session()) session->setAudioEnabled(true);
            weak->service_->setAudioEnabled(true);
        };
        if (hooks_.reconnectIfShowing)
            hooks_.reconnectIfShowing("sound now relayed to the iMac", change);
        else
            change();
    } else {
        const bool serviceWasOn = service_->audioEnabled();
        if (s) s->setAudioEnabled(onIMac);
        service_->setAudioEnabled(onIMac);
        if (onIMac && !serviceWasOn && s) {
            // The receiver's volume is sent again so the relayed sound starts at the shown level.
            s->setVolume(s->volume());
            s->sendVolumeUpdate();
        }
    }
    refresh();
}

} // namespace lumivane
