#include "model/QELSenderModel.h"

#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"
#include "support/QELLog.h"

namespace lumivane {

namespace {
constexpr const char* kInputDockstation = "input-dockstation";
constexpr const char* kAudioRelay = "audio-relay";
} // namespace

void QELSenderModel::setAutoConnect(bool value) {
    publish(choices_.autoConnect, value);
    defaults_->setBool(QELStoredChoices::kAutoConnectKey, value);
}

void QELSenderModel::setSetupFinished(bool value) {
    publish(choices_.setupFinished, value);
    defaults_->setBool(QELStoredChoices::kSetupFinishedKey, value);
}

void QELSenderModel::setSoundOnlyOnIMac(bool value) {
    publish(choices_.soundOnlyOnIMac, value);
    defaults_->setBool(QELStoredChoices::kSoundOnlyOnIMacKey, value);
}

void QELSenderModel::setDisplayMode(QELDisplayMode value) {
    const QELDisplayMode old = choices_.displayMode;
    publish(choices_.displayMode, value);
    defaults_->setString(QELStoredChoices::kDisplayModeKey, std::string(rawValue(value)));
    if (value == old || flow_.applyingConnectURL) return;
    if (hooks_.reconnectIfShowing)
        hooks_.reconnectIfShowing("display mode changed to " + std::string(rawValue(value)), nullptr);
}

void QELSenderModel::setInputRole(QELInputRole value) {
    const QELInputRole old = choices_.inputRole;
    publish(choices_.inputRole, value);
    defaults_->setString(QELStoredChoices::kInputRoleKey, std::string(rawValue(value)));
    if (value == old) return;
    if (value != QELInputRole::off && service_ && !capabilityEnabled(kInputDockstation)) {
        // The add-on is switched on first; a showing connection restarts with it.
        auto enable = [this] {
            if (hooks_.setAddon) hooks_.setAddon(kInputDockstation, true);
        };
        if (hooks_.reconnectIfShowing)
            hooks_.reconnectIfShowing("keyboard and mouse sharing on", enable);
        else
            enable();
        return;
    }
    applyInputRole(true);
}

void QELSenderModel::applyInputRole(bool force) {
    auto* s = session();
    if (!service_ || !s) return;
    if (!s->isConnected()) {
        flow_.inputRoleApplied = false;
        // Sharing turned off holds at once: no relay stays armed, or is armed at the next start,
        // for a receiver that is not there yet.
        if (force && choices_.inputRole == QELInputRole::off &&
            s->inputControlRole() != KGInputControlRole::off) {
            QELLog::note("[qel] keyboard and mouse: off");
            service_->setInputControlRole(KGInputControlRole::off, *s);
        }
        return;
    }
    if (!force && flow_.inputRoleApplied) return;
    flow_.inputRoleApplied = true;
    const KGInputControlRole role =
        capabilityEnabled(kInputDockstation) ? engineRole(choices_.inputRole) : KGInputControlRole::off;
    if (s->inputControlRole() == role) return;
    QELLog::note("[qel] keyboard and mouse: " + std::string(rawValue(choices_.inputRole)));
    service_->setInputControlRole(role, *s);
}

KGDisplayCapturePreset QELSenderModel::picture() const {
    if (hooks_.rememberedPicture)
        if (auto remembered = hooks_.rememberedPicture(receiverKey())) return *remembered;
    if (hooks_.defaultPicture)
        if (auto fallback = hooks_.defaultPicture()) return *fallback;
    if (auto* s = session()) {
        const auto preset = s->capturePreset();
        return preset == KGDisplayCapturePreset::standard1440p ? KGDisplayCapturePreset::smooth1440p60
                                                               : preset;
    }
    return KGDisplayCapturePreset::native5k60Experimental;
}

KGDisplayCapturePreset QELSenderModel::showingPreset() const {
    auto* s = session();
    return s ? s->capturePreset() : picture();
}

int64_t QELSenderModel::framesPerSecond() const {
    auto* s = session();
    return s ? s->liveMetrics().senderFPS() : 0;
}

QELSound QELSenderModel::sound() const {
    if (!service_) return preview_.sound;
    if (!capabilityEnabled(kAudioRelay)) return QELSound::onlyThisMac;
    auto* s = session();
    const bool relaying = s ? s->audioEnabled() : service_->audioEnabled();
    if (!relaying) return QELSound::onlyThisMac;
    return choices_.soundOnlyOnIMac ? QELSound::onlyIMac : QELSound::both;
}

bool QELSenderModel::isRelayingSound() const {
    auto* s = session();
    return s && s->isStreaming() && s->audioEnabled() && s->audioAddonAvailable() &&
           s->capture().qelCapturingAudio;
}

double QELSenderModel::brightness() const {
    auto* s = session();
    return s ? s->brightness() : 1.0;
}

void QELSenderModel::setBrightness(double value) {
    if (auto* s = session()) {
        s->setBrightness(value);
        s->sendBrightnessUpdate();
    }
    Q_EMIT changed();
}

double QELSenderModel::volume() const {
    auto* s = session();
    return s ? s->volume() : 0.5;
}

void QELSenderModel::setVolume(double value) {
    if (auto* s = session()) {
        s->setVolume(value);
        s->sendVolumeUpdate();
    }
    Q_EMIT changed();
}

bool QELSenderModel::nightShiftAvailable() const {
    auto* s = session();
    return s && phase_.kind() == QELPhase::Kind::connected && s->receiverSupportsNightShift();
}

bool QELSenderModel::trueToneAvailable() const {
    auto* s = session();
    return s && phase_.kind() == QELPhase::Kind::connected && s->receiverSupportsTrueTone();
}

bool QELSenderModel::nightShift() const {
    auto* s = session();
    return s && s->nightShiftEnabled();
}

bool QELSenderModel::trueTone() const {
    auto* s = session();
    return s && s->trueToneEnabled();
}

} // namespace lumivane
