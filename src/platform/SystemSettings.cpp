#include "platform/SystemSettings.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"
#include "platform/UnifiedLog.h"

namespace lumivane {

namespace {
ReplaceableShared<SystemSettings>& sharedSettings() {
    static ReplaceableShared<SystemSettings> instance(
        [] { return makeInstalledBackend(&PlatformBackends::systemSettings, "SystemSettings"); });
    return instance;
}

SystemSettings::Fallback& fallback() {
    static SystemSettings::Fallback instance;
    return instance;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
} // namespace

std::optional<SettingsPage> SystemSettings::pageOf(std::string_view url) {
    constexpr std::string_view kPrefix = "x-apple.systempreferences:";
    if (!startsWith(url, kPrefix)) return std::nullopt;
    const std::string_view pane = url.substr(kPrefix.size());
    if (startsWith(pane, "com.apple.preference.security")) return SettingsPage::privacy;
    if (pane == "com.apple.Displays-Settings.extension") return SettingsPage::displays;
    if (pane == "com.apple.Sharing-Settings.extension" || pane == "com.apple.preference.sharing")
        return SettingsPage::sharing;
    if (pane == "com.apple.LoginItems-Settings.extension") return SettingsPage::loginItems;
    if (pane == "com.apple.Keyboard-Settings.extension" || startsWith(pane, "com.apple.preference.keyboard"))
        return SettingsPage::keyboardShortcuts;
    return std::nullopt;
}

void SystemSettings::openURL(const std::string& url) {
    const auto page = pageOf(url);
    if (!page) {
        logPlain("Lumivane: no settings pane to open for " + logSafeText(url));
        return;
    }
    if (open(*page)) return;
    if (fallback()) fallback()(*page);
}

std::shared_ptr<SystemSettings> SystemSettings::shared() {
    return sharedSettings().get();
}

std::shared_ptr<SystemSettings> SystemSettings::setShared(std::shared_ptr<SystemSettings> settings) {
    return sharedSettings().replace(std::move(settings));
}

SystemSettings::Fallback SystemSettings::setFallback(Fallback next) {
    std::swap(fallback(), next);
    return next;
}

} // namespace lumivane
