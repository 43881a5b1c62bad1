#pragma once
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGStreamSettings.h"

#include <cstdint>
#include <string>

namespace lumivane {

// The engine's formatted summary texts, from the language files.
namespace KGDisplaySenderL10n {

std::string receiverSummary(std::string_view receiverName, int64_t panelWidth, int64_t panelHeight,
                            int64_t modeWidth, int64_t modeHeight, KGDisplaySenderLanguage language);
// Takes a display profile (anything with the profile's field names).
template <class Profile>
std::string receiverSummary(const Profile& profile, KGDisplaySenderLanguage language) {
    return receiverSummary(profile.receiverName, profile.panelWidth, profile.panelHeight, profile.modeWidth,
                           profile.modeHeight, language);
}
std::string virtualDisplaySummary(std::string_view name, uint32_t id, KGDisplaySenderLanguage language);
std::string multiSessionSummaryStreaming(KGDisplaySenderLanguage language, int64_t active, int64_t total);
std::string multiSessionSummaryConnected(KGDisplaySenderLanguage language, int64_t active, int64_t total);
std::string sessionTitle(KGDisplaySenderLanguage language, int64_t index);
std::string codecPreferenceHint(KGDisplayCodecPreference preference, KGDisplaySenderLanguage language);
std::string captureDisplaySCDisplay(KGDisplaySenderLanguage language, uint32_t id);
std::string captureDisplayCGDisplayStream(KGDisplaySenderLanguage language, uint32_t id);

} // namespace KGDisplaySenderL10n
} // namespace lumivane
