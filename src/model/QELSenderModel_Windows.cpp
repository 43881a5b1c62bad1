// What the windows ask of the engine, the platform and the stored settings: the views call these and
// never reach past the model.
#include "model/QELSenderModel.h"

#include "platform/Permissions.h"
#include "platform/SessionBackend.h"
#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"

#include <filesystem>

namespace lumivane {

QELSecurityState QELSenderModel::security() const {
    if (const auto* s = session()) return s->qelSecurity();
    return preview_.security;
}

std::optional<KGDisplaySenderLanguage> QELSenderModel::language() const {
    if (!service_) return std::nullopt;
    return service_->language();
}

void QELSenderModel::setLanguage(KGDisplaySenderLanguage language) {
    if (service_) service_->setLanguage(language);
    followLanguage();
}

void QELSenderModel::followLanguage() {
    publish(notices_.language, language());
}

void QELSenderModel::restartAfterPermissionChange() {
    // A still model has no engine: nothing to restart.
    if (service_) service_->restartAfterPermissionChange();
}

void QELSenderModel::quit() {
    if (service_) service_->quitAfterUserRequest();
}

void QELSenderModel::setNightShift(bool on) {
    // The session sends it unless it is taking over what the receiver reported.
    if (auto* s = session()) s->setNightShiftEnabled(on);
    Q_EMIT changed();
}

void QELSenderModel::setTrueTone(bool on) {
    if (auto* s = session()) s->setTrueToneEnabled(on);
    Q_EMIT changed();
}

bool QELSenderModel::knowsReceiverForPictures() const {
    // A still model has no engine: the receiver its phase names counts as known.
    return service_ ? !receiverKey().empty() : knownReceiverName().has_value();
}

bool QELSenderModel::fiveK60FallsBehind() const {
    return defaults_->boolValue(kFiveK60FallsBehindKey).value_or(false);
}

bool QELSenderModel::dailyUpdateChecks() const {
    return defaults_->boolValue(kUpdateChecksKey).value_or(false);
}

std::vector<QELSenderModel::Check> QELSenderModel::setupChecks() const {
    auto* s = session();
    if (!service_ || !s) return {};
    return checks(service_->configurationChecks(*s), service_->language(), desktopPlaces());
}

std::vector<QELSenderModel::MissingInputPermission> QELSenderModel::missingInputPermissions() const {
    std::vector<MissingInputPermission> out;
    const QELInputRole role = choices_.inputRole;
    if (role == QELInputRole::off) return out;
    const bool controlsReceiver = role == QELInputRole::macControlsIMac;
    // This computer reads its own keys (input monitoring) or posts the receiver's (accessibility).
    const auto local =
        controlsReceiver ? QELInputPermission::inputMonitoring : QELInputPermission::accessibility;
    const auto remote =
        controlsReceiver ? QELInputPermission::accessibility : QELInputPermission::inputMonitoring;
    const auto kind = local == QELInputPermission::inputMonitoring ? Permissions::Kind::inputMonitoring
                                                                   : Permissions::Kind::accessibility;
    if (!service_ || !permissions_->granted(kind)) out.push_back({local, false, unanswered(kind)});
    if (auto* s = session()) {
        const std::optional<bool> hint = controlsReceiver ? s->receiverAccessibilityTrustedHint()
                                                          : s->receiverInputMonitoringTrustedHint();
        // Only a report of false counts: no report is no refusal.
        if (hint == false) out.push_back({remote, true});
    }
    return out;
}

bool QELSenderModel::unanswered(Permissions::Kind kind) const {
    return service_ && permissions_->unanswered(kind);
}

bool QELSenderModel::readsThisComputersKeyboard() const {
    return currentSessionBackend() == SessionBackend::x11;
}

QELDesktopPlaces QELSenderModel::desktopPlaces() const {
    return QELDesktopPlaces::here(!menuBarIconHidden());
}

bool QELSenderModel::mirrorsOnlyThroughPortal() const {
    return currentSessionBackend() == SessionBackend::otherWayland;
}

std::optional<std::string> QELSenderModel::settingsSetAsideAs() const {
    if (!service_) return preview_.settingsSetAsideAs;
    auto aside = defaults_->setAsideFile();
    if (!aside) return std::nullopt;
    // It lies beside the settings: its own name is enough to find it.
    return std::filesystem::path(*aside).filename().string();
}

void QELSenderModel::openInputPermissionSettings(QELInputPermission permission) {
    if (!service_) return;
    if (permission == QELInputPermission::inputMonitoring)
        service_->openInputMonitoringSettings();
    else
        service_->openAccessibilitySettings();
}

void QELSenderModel::openPermissionsFor(const std::string& checkID) {
    if (service_) service_->openPermissionsFor(checkID);
}

} // namespace lumivane
