#include "model/QELSenderModel.h"

#include "model/QELLocalAudioMute.h"
#include "model/QELScreenSharingRules.h"
#include "model/QELScreenSharingWatch.h"
#include "platform/OutputMuteControl.h"
#include "platform/UserDefaults.h"
#include "platform/ViewerWindows.h"

namespace lumivane {

std::optional<std::vector<std::string>>
QELSenderModel::screenSharingNames(const KGDisplaySenderService& service) const {
    if (phase_.kind() != QELPhase::Kind::connected || !phase_.receiver()) return std::nullopt;
    const auto& receiver = *phase_.receiver();
    const auto& discovered = service.discoveredReceivers();
    const auto found = std::find_if(discovered.begin(), discovered.end(), [&](const KGDiscoveredReceiver& r) {
        return r.stableIdentity() == receiver.id;
    });
    if (found == discovered.end()) return std::nullopt;
    std::optional<std::string> pairedName;
    if (const auto* s = session(); s && s->qelSecurity().kind() == QELSecurityState::Kind::encrypted)
        pairedName = s->qelSecurity().receiverName();
    return QELScreenSharingRules::names(*found, receiver.name, pairedName);
}

void QELSenderModel::makeScreenSharingWatch() {
    QPointer<QELSenderModel> weak(this);
    auto viewers = defaults_->stringArray(QELScreenSharingWatch::kViewersKey);
    screenSharingWatch_ = std::make_unique<QELScreenSharingWatch>(
        *clock_, ViewerWindows::shared(), viewers ? *viewers : QELScreenSharingWatch::defaultViewers(),
        [weak](bool viewing) {
            if (weak) weak->setViewedWithScreenSharing(viewing);
        });
}

void QELSenderModel::updateScreenSharingWatch() {
    if (service_ && screenSharingWatch_) screenSharingWatch_->update(screenSharingNames(*service_));
}

QELLocalAudioMute& QELSenderModel::localMute() {
    if (!localAudioMute_)
        localAudioMute_ = std::make_unique<QELLocalAudioMute>(defaults_, &OutputMuteControl::shared);
    return *localAudioMute_;
}

void QELSenderModel::followLocalMute(bool wanted) {
    auto& mute = localMute();
    mute.setWanted(wanted);
    if (wanted)
        mute.holdDefaultOutput();
    else
        mute.release();
}

} // namespace lumivane
