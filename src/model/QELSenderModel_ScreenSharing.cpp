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

void QELSenderModel::installWatchAndMuteHooks() {
    auto fill = [](auto& hook, auto own) {
        if (!hook) hook = std::move(own);
    };
    QPointer<QELSenderModel> weak(this);
    fill(hooks_.makeScreenSharingWatch, [weak] {
        if (!weak) return;
        auto viewers = weak->defaults_->stringArray(QELScreenSharingWatch::kViewersKey);
        weak->screenSharingWatch_ = std::make_unique<QELScreenSharingWatch>(
            *weak->clock_, ViewerWindows::shared(),
            viewers ? *viewers : QELScreenSharingWatch::defaultViewers(), [weak](bool viewing) {
                if (weak) weak->setViewedWithScreenSharing(viewing);
            });
    });
    fill(hooks_.updateScreenSharingWatch, [weak] {
        if (weak && weak->service_ && weak->screenSharingWatch_)
            weak->screenSharingWatch_->update(weak->screenSharingNames(*weak->service_));
    });
    auto mute = [weak]() -> QELLocalAudioMute* {
        if (!weak) return nullptr;
        if (!weak->localAudioMute_)
            weak->localAudioMute_ =
                std::make_unique<QELLocalAudioMute>(weak->defaults_, &OutputMuteControl::shared);
        return weak->localAudioMute_.get();
    };
    fill(hooks_.restoreLocalMuteAfterCrash, [mute] {
        if (auto* m = mute()) m->restoreAfterCrash();
    });
    fill(hooks_.localMute, [mute](bool wanted) {
        auto* m = mute();
        if (!m) return;
        m->setWanted(wanted);
        if (wanted)
            m->holdDefaultOutput();
        else
            m->release();
    });
    fill(hooks_.releaseLocalMute, [mute] {
        if (auto* m = mute()) m->releaseAndWait();
    });
}

} // namespace lumivane
