#include "support/KGDisplaySenderStatusState.h"

#include "support/KGLocalizationStore.h"

#include <QString>

namespace lumivane {

namespace {
using Case = KGDisplaySenderStatusState::Case;

constexpr const char* kKeySuffixes[KGDisplaySenderStatusState::kCaseCount] = {
    "connecting",
    "connection_failed",
    "connection_closed",
    "starting_capture",
    "capture_active",
    "capture_error",
    "capture_desktop_error",
    "no_shareable_display",
    "ready",
    "waiting_display_profile",
    "stopped",
    "receiver_closed_during_capture",
    "receiver_closed_connection",
    "receiver_terminated_session",
    "receiver_uses_own_desktop",
    "creating_virtual_display",
    "virtual_display_creation_failed",
    "capture_started_waiting_first_frame",
    "hevc_no_frames",
    "no_first_frame",
    "testing_cable",
};

std::string sourceText(KGDisplayCaptureSource source, KGDisplaySenderLanguage language) {
    const char* key = source == KGDisplayCaptureSource::extendedDesktop ? "sender.source.extended_desktop"
                                                                        : "sender.source.desktop_mirror";
    return KGLocalizationStore::shared().string(key, language);
}
} // namespace

std::string statusKey(Case c) {
    return std::string("sender.status.") + kKeySuffixes[static_cast<int>(c)];
}

KGDisplaySenderStatusState::KGDisplaySenderStatusState(Case c) : case_(c) {}

KGDisplaySenderStatusState::KGDisplaySenderStatusState(Case c, std::string first, std::string second,
                                                       KGDisplayCaptureSource source)
    : case_(c), first_(std::move(first)), second_(std::move(second)), source_(source) {}

KGDisplaySenderStatusState KGDisplaySenderStatusState::connecting(std::string ip) {
    return {Case::connecting, std::move(ip), {}, {}};
}
KGDisplaySenderStatusState KGDisplaySenderStatusState::connectionFailed(std::string error) {
    return {Case::connectionFailed, std::move(error), {}, {}};
}
KGDisplaySenderStatusState KGDisplaySenderStatusState::connectionClosed(std::string error) {
    return {Case::connectionClosed, std::move(error), {}, {}};
}
KGDisplaySenderStatusState KGDisplaySenderStatusState::startingCapture(std::string resolution,
                                                                       KGDisplayCaptureSource source) {
    return {Case::startingCapture, std::move(resolution), {}, source};
}
KGDisplaySenderStatusState KGDisplaySenderStatusState::captureActive(std::string resolution,
                                                                     std::string codec,
                                                                     KGDisplayCaptureSource source) {
    return {Case::captureActive, std::move(resolution), std::move(codec), source};
}
KGDisplaySenderStatusState KGDisplaySenderStatusState::captureError(std::string error) {
    return {Case::captureError, std::move(error), {}, {}};
}
KGDisplaySenderStatusState KGDisplaySenderStatusState::captureDesktopError(std::string error) {
    return {Case::captureDesktopError, std::move(error), {}, {}};
}
KGDisplaySenderStatusState KGDisplaySenderStatusState::noShareableDisplay(std::string details) {
    return {Case::noShareableDisplay, std::move(details), {}, {}};
}

std::string KGDisplaySenderStatusState::key() const {
    return statusKey(case_);
}

std::string KGDisplaySenderStatusState::text(KGDisplaySenderLanguage language) const {
    KGLocalizationStore::Values values;
    switch (case_) {
    case Case::connecting:
        values = {{"ip", first_}};
        break;
    case Case::connectionFailed:
    case Case::connectionClosed:
    case Case::captureError:
    case Case::captureDesktopError:
        values = {{"error", first_}};
        break;
    case Case::noShareableDisplay:
        values = {{"details", first_}};
        break;
    case Case::startingCapture: {
        std::string source = sourceText(source_, language);
        // Mid-sentence in most languages; German nouns keep their capital.
        if (language != KGDisplaySenderLanguage::german)
            source = QString::fromStdString(source).toLower().toStdString();
        values = {{"resolution", first_}, {"source", source}};
        break;
    }
    case Case::captureActive:
        values = {{"resolution", first_}, {"codec", second_}, {"source", sourceText(source_, language)}};
        break;
    default:
        break;
    }
    return KGLocalizationStore::shared().string(key(), language, values);
}

} // namespace lumivane
