#include "support/KGDisplaySenderL10n.h"

#include "support/KGLocalizationStore.h"

namespace lumivane::KGDisplaySenderL10n {

namespace {
KGLocalizationStore& store() {
    static KGLocalizationStore& shared = KGLocalizationStore::shared();
    return shared;
}
} // namespace

std::string receiverSummary(std::string_view receiverName, int64_t panelWidth, int64_t panelHeight,
                            int64_t modeWidth, int64_t modeHeight, KGDisplaySenderLanguage language) {
    // The name is a receiver's and may be large: it is viewed, and copied only into the result.
    const std::string pw = std::to_string(panelWidth), ph = std::to_string(panelHeight),
                      mw = std::to_string(modeWidth), mh = std::to_string(modeHeight);
    return store().stringWithViews("sender.receiver_summary", language,
                                   {{"name", receiverName},
                                    {"panelWidth", pw},
                                    {"panelHeight", ph},
                                    {"modeWidth", mw},
                                    {"modeHeight", mh}});
}

std::string virtualDisplaySummary(std::string_view name, uint32_t id, KGDisplaySenderLanguage language) {
    return store().string("sender.virtual_display_summary", language,
                          {{"name", std::string(name)}, {"id", std::to_string(id)}});
}

std::string multiSessionSummaryStreaming(KGDisplaySenderLanguage language, int64_t active, int64_t total) {
    return store().string("sender.multi_session_summary_streaming", language,
                          {{"active", std::to_string(active)}, {"total", std::to_string(total)}});
}

std::string multiSessionSummaryConnected(KGDisplaySenderLanguage language, int64_t active, int64_t total) {
    return store().string("sender.multi_session_summary_connected", language,
                          {{"active", std::to_string(active)}, {"total", std::to_string(total)}});
}

std::string sessionTitle(KGDisplaySenderLanguage language, int64_t index) {
    return store().string("sender.session_title", language, {{"index", std::to_string(index)}});
}

std::string codecPreferenceHint(KGDisplayCodecPreference preference, KGDisplaySenderLanguage language) {
    return store().string("sender.codec.hint." + std::string(rawValue(preference)), language);
}

std::string captureDisplaySCDisplay(KGDisplaySenderLanguage language, uint32_t id) {
    return store().string("sender.capture_display.scdisplay", language, {{"id", std::to_string(id)}});
}

std::string captureDisplayCGDisplayStream(KGDisplaySenderLanguage language, uint32_t id) {
    return store().string("sender.capture_display.cgdisplaystream", language, {{"id", std::to_string(id)}});
}

} // namespace lumivane::KGDisplaySenderL10n
