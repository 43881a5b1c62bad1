#include "model/QELPhaseRules.h"
#include "model/QELPictureRules.h"
#include "model/QELSenderModel.h"

#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"
#include "support/QELLog.h"

#include <algorithm>

namespace lumivane {

using P = KGDisplayCapturePreset;

std::string QELSenderModel::receiverKey() const {
    if (service_)
        if (auto target = current(*service_)) return target->id;
    auto* s = session();
    return s ? s->selectedReceiverID() : std::string();
}

std::optional<P> QELSenderModel::rememberedPicture(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    const auto pictures = defaults_->stringDictionary(kPicturesKey);
    if (!pictures) return std::nullopt;
    auto entry = pictures->find(key);
    if (entry == pictures->end()) return std::nullopt;
    const auto preset = fromRawValue<P>(entry->second);
    if (preset != P::retina4k60) return preset;
    // Earlier versions stored 4.5K iMacs' picture as retina4k60; only a key remembered since then
    // means what it says.
    const auto known = defaults_->stringArray(kPictures45kKey).value_or(UserDefaults::StringArray{});
    if (std::find(known.begin(), known.end(), key) != known.end()) return preset;
    const auto inSight = iMacsInSight();
    auto receiver =
        std::find_if(inSight.begin(), inSight.end(), [&](const QELReceiver& r) { return r.id == key; });
    if (receiver != inSight.end() && receiver->panelWidth == 4480) return P::native45k60;
    return preset;
}

std::optional<P> QELSenderModel::defaultPicture() const {
    if (!service_) return std::nullopt;
    const auto target = current(*service_);
    if (!target) return std::nullopt;
    auto* s = session();
    const P engineDefault = s ? s->capturePreset() : P::standard1440p;
    const P picked = QELPictureRules::defaultPicture(target->supportsHEVC, target->panelWidth, engineDefault);
    if (picked == engineDefault) return std::nullopt;
    return picked;
}

void QELSenderModel::remember(P preset, const std::string& key) {
    auto known = defaults_->stringArray(kPictures45kKey).value_or(UserDefaults::StringArray{});
    if (std::find(known.begin(), known.end(), key) == known.end()) {
        known.push_back(key);
        defaults_->setStringArray(kPictures45kKey, known);
    }
    auto pictures = defaults_->stringDictionary(kPicturesKey).value_or(UserDefaults::StringDictionary{});
    const std::string raw(rawValue(preset));
    if (auto entry = pictures.find(key); entry != pictures.end() && entry->second == raw) return;
    pictures[key] = raw;
    defaults_->setStringDictionary(kPicturesKey, pictures);
    QELLog::note("[qel] remembered picture " + raw + " for " + logSafeField(key));
    forgetUpstreamDisplayProfile(key);
}

void QELSenderModel::setPicture(P value) {
    const std::string key = receiverKey();
    if (key.empty() || value == picture()) return;
    remember(value, key);
    Q_EMIT changed();
    reconnectIfShowing("picture changed to " + std::string(rawValue(value)), nullptr);
}

QELPictureRules::Panel QELSenderModel::receiverPanel(bool orLastSeen) const {
    if (service_)
        if (auto target = current(*service_); target && target->panelWidth)
            return {target->panelWidth, target->supportsHEVC};
    // A width seen earlier came without word of the decoder.
    if (orLastSeen) return {pictures_.lastPanelWidth};
    return {};
}

std::vector<P> QELSenderModel::pictureChoices() const {
    const QELPictureRules::Panel panel = receiverPanel(true);
    auto choices = QELPictureRules::offered(panel);
    // The picture in force leads a list that lacks it, so the menu marks it, unless the receiver
    // cannot show it at all.
    const P now = picture();
    if (std::find(choices.begin(), choices.end(), now) == choices.end() &&
        !QELPictureRules::cannotShow(now, panel))
        choices.insert(choices.begin(), now);
    return choices;
}

QELRendering QELSenderModel::rendering(const std::string& key) const {
    if (!key.empty())
        if (auto renderings = defaults_->stringDictionary(kRenderingsKey))
            if (auto entry = renderings->find(key); entry != renderings->end())
                if (auto known = fromRawValue<QELRendering>(entry->second)) return *known;
    return defaults_->string(kRenderingKey) == "opengl" ? QELRendering::openGL : QELRendering::metal;
}

void QELSenderModel::setRendering(QELRendering value) {
    const std::string key = receiverKey();
    if (value == rendering(key)) return;
    const std::string word(rawValue(value));
    if (!key.empty()) {
        auto renderings =
            defaults_->stringDictionary(kRenderingsKey).value_or(UserDefaults::StringDictionary{});
        renderings[key] = word;
        defaults_->setStringDictionary(kRenderingsKey, renderings);
    }
    defaults_->setString(kRenderingKey, word);
    Q_EMIT changed();
    QPointer<QELSenderModel> weak(this);
    reconnectIfShowing("iMac rendering changed to " + word, [weak] {
        if (!weak) return;
        if (auto* s = weak->session())
            s->setQelReceiverRenderer(std::string(rawValue(weak->rendering(weak->receiverKey()))));
    });
}

void QELSenderModel::rememberShowingPicture() {
    auto* s = session();
    if (!service_ || !s || !s->isStreaming()) return;
    if (s->statusState().kind() != KGDisplaySenderStatusState::Case::captureActive) return;
    const std::string key = receiverKey();
    if (!key.empty()) remember(s->capturePreset(), key);
}

void QELSenderModel::migratePicturesOnce() {
    if (defaults_->boolValue(kPictures1440p60Key).value_or(false)) return;
    defaults_->setBool(kPictures1440p60Key, true);
    const auto pictures = defaults_->stringDictionary(kPicturesKey);
    if (!pictures) return;
    if (auto migrated = QELPictureRules::migrated1440p(*pictures)) {
        defaults_->setStringDictionary(kPicturesKey, *migrated);
        QELLog::note("[qel] remembered 1440p pictures now use 60 frames a second");
    }
}

bool QELSenderModel::dropUpstreamDisplayProfile(const std::string& key, UserDefaults& defaults) {
    auto profiles = defaults.stringDictionary(KGDisplaySenderService::kDisplayProfilesKey);
    if (!profiles || profiles->erase("id:" + key) == 0) return false;
    defaults.setStringDictionary(KGDisplaySenderService::kDisplayProfilesKey, *profiles);
    return true;
}

void QELSenderModel::forgetUpstreamDisplayProfile(const std::string& key) {
    if (dropUpstreamDisplayProfile(key, *defaults_))
        QELLog::note("[qel] dropped the console's display profile for " + key);
}

std::optional<std::string> QELSenderModel::knownReceiverName() const {
    if (const auto& receiver = phase_.receiver()) return receiver->name;
    return std::nullopt;
}

std::vector<QELReceiver> QELSenderModel::iMacsInSight() const {
    if (!service_) return {};
    return QELPhaseRules::receivers(service_->discoveredReceivers());
}

} // namespace lumivane
