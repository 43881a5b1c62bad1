#include "console/KGConsoleText.h"

#include "support/KGLocalizationStore.h"

namespace lumivane::KGConsoleText {

QString keyed(std::string_view key, KGDisplaySenderLanguage language) {
    return QString::fromStdString(KGLocalizationStore::shared().string(key, language));
}

QString pick(const Choices& choices, KGDisplaySenderLanguage language) {
    return QString::fromUtf8(choices[static_cast<size_t>(language)]);
}

const std::vector<std::string_view>& keys() {
    static const std::vector<std::string_view> all{
        // The window.
        "common.app_name", "sender.app_subtitle", "sender.section.connection", "sender.multi_session_hint",
        "sender.button.add_session", "sender.button.refresh_ip", "sender.button.stop_all",
        "common.version_label",
        // The session cards.
        "sender.button.connect", "sender.button.stop", "sender.button.remove_session",
        "sender.status_chip.live", "sender.status_chip.connected", "sender.status_chip.idle",
        "sender.option.not_detected", "sender.source.extended_desktop", "sender.source.desktop_mirror",
        "sender.label.receiver", "sender.label.virtual_display", "sender.label.stream",
        "sender.label.sender_fps"};
    return all;
}

} // namespace lumivane::KGConsoleText
