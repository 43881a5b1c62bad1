// Status line, console texts and the receiver's interface language.
#include "session/KGDisplaySenderSession.h"

#include "link/KGMonitorProtocol.h"
#include "session/KGSessionText.h"
#include "support/KGDisplaySenderL10n.h"
#include "support/KGLocalizationStore.h"

#include <cmath>

namespace lumivane {

namespace {
constexpr std::array<KGDisplaySenderLanguage, 5> kLanguageOrder = {
    KGDisplaySenderLanguage::italian, KGDisplaySenderLanguage::english, KGDisplaySenderLanguage::german,
    KGDisplaySenderLanguage::french, KGDisplaySenderLanguage::chinese};

// Presets up to smooth1800p60 stream H.264 unless a codec was chosen; the larger ones HEVC.
std::string defaultCodecName(KGDisplayCapturePreset preset) {
    return static_cast<int>(preset) <= static_cast<int>(KGDisplayCapturePreset::smooth1800p60) ? "H.264"
                                                                                               : "HEVC";
}

std::string streamSummary(KGDisplayCapturePreset preset, KGDisplayCaptureSource source,
                          KGDisplaySenderLanguage language, const std::string& codec) {
    auto& store = KGLocalizationStore::shared();
    const char* sourceKey = source == KGDisplayCaptureSource::extendedDesktop
                                ? "sender.source.extended_desktop"
                                : "sender.source.desktop_mirror";
    return store.string("sender.stream_summary", language,
                        {{"source", store.string(sourceKey, language)},
                         {"description", description(preset)},
                         {"preset", detailedTitle(preset, language)},
                         {"codec", codec}});
}

// A line still showing the not-available text of some language takes the current one; a real
// display line is left alone.
bool isNotAvailableText(const std::string& line, const char* key) {
    if (line.empty()) return true;
    auto& store = KGLocalizationStore::shared();
    for (auto language : kLanguageOrder)
        if (line == store.string(key, language)) return true;
    return false;
}
} // namespace

void KGDisplaySenderSession::setStatus(const KGDisplaySenderStatusState& state) {
    // A status set without an error ends the one a capture failed with, even when it reads the same.
    captureFailure_.reset();
    showStatus(state);
}

void KGDisplaySenderSession::setCaptureFailure(const KGDisplaySenderStatusState& state, std::string error) {
    captureFailure_ = {state, std::move(error)};
    showStatus(state);
}

void KGDisplaySenderSession::showStatus(const KGDisplaySenderStatusState& state) {
    // A start ends once its picture shows.
    if (state.kind() == KGDisplaySenderStatusState::Case::captureActive) startedFor_.reset();
    publish(statusState_, state);
    publish(statusText_, state.text(language_));
}

std::optional<std::string> KGDisplaySenderSession::captureFailure() const {
    if (captureFailure_ && captureFailure_->first == statusState_) return captureFailure_->second;
    return std::nullopt;
}

void KGDisplaySenderSession::refreshStreamSummary() {
    publish(streamResolutionText_,
            streamSummary(capturePreset_, captureSource_, language_, defaultCodecName(capturePreset_)));
}

void KGDisplaySenderSession::setStreamSummary(const std::string& codec) {
    publish(streamResolutionText_, streamSummary(capturePreset_, captureSource_, language_, codec));
}

bool KGDisplaySenderSession::qelProfileIsUsable(const KGMonitorDisplayProfile& profile) {
    const auto side = [](int64_t v) { return v >= 1 && v <= 16384; };
    return side(profile.panelWidth) && side(profile.panelHeight) && side(profile.modeWidth) &&
           side(profile.modeHeight) && std::isfinite(profile.refreshRate) && profile.refreshRate > 0;
}

void KGDisplaySenderSession::refreshLocalizedText() {
    publish(statusText_, statusState_.text(language_));
    publish(streamResolutionText_,
            streamSummary(capturePreset_, captureSource_, language_,
                          activeCodecName_.value_or(defaultCodecName(capturePreset_))));
    publish(receiverPanelText_, activeProfile_
                                    ? KGDisplaySenderL10n::receiverSummary(*activeProfile_, language_)
                                    : text("sender.waiting_receiver_profile"));
    const uint32_t displayID = captureHooks_->virtualDisplayID(*this);
    const std::string displayName = captureHooks_->virtualDisplayName(*this);
    publish(virtualDisplayText_,
            displayID != 0 && !displayName.empty()
                ? KGDisplaySenderL10n::virtualDisplaySummary(displayName, displayID, language_)
                : text("sender.virtual_display_not_created"));
    if (isNotAvailableText(captureDisplayText_, "sender.capture_display.na"))
        publish(captureDisplayText_, text("sender.capture_display.na"));
    if (isNotAvailableText(displayStateText_, "sender.display_state.na"))
        publish(displayStateText_, text("sender.display_state.na"));
}

void KGDisplaySenderSession::qelSendLanguageUpdate() {
    if (!qelLink_ || qelLink_->mode() != QELSecureLink::Mode::secure) return;
    KGMonitorUILanguageUpdate update;
    update.uiLanguage = std::string(fileCode(language_));
    if (auto packet = makeMonitorRecordPacket(update)) sendControl(std::move(*packet));
}

std::string KGDisplaySenderSession::receiverDisplayName() const {
    if (auto name = shortHostName()) return *name;
    return trimmedText(receiverIP_);
}

std::string KGDisplaySenderSession::receiverSubtitle() const {
    std::vector<std::string> lines;
    const std::string address = trimmedText(receiverIP_);
    if (!address.empty()) lines.push_back(text("sender.label.receiver_ip") + " " + address);
    if (!receiverPanelText_.empty()) lines.push_back(receiverPanelText_);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i)
        joined += (i ? "\n" : "") + lines[i];
    return joined;
}

} // namespace lumivane
