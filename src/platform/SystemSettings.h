#pragma once
#include "platform/SettingsPage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The desktop's settings panes, addressed by the macOS pane URLs the engine uses
// ("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture", ...) or by
// page. Main thread only.
class SystemSettings {
public:
    // Shows what to do instead where this desktop has no settings for a page.
    using Fallback = std::function<void(SettingsPage)>;

    virtual ~SystemSettings() = default;

    // Opens the desktop's own settings for the page; false when none is installed here.
    virtual bool open(SettingsPage page) = 0;
    // Opens the page the URL names; where none opens, the fallback (when one is set) shows what to
    // do instead, so a person's click never goes unanswered. A URL of no known page is logged.
    virtual void openURL(const std::string& url);

    static std::optional<SettingsPage> pageOf(std::string_view url);

    static std::shared_ptr<SystemSettings> shared();
    static std::shared_ptr<SystemSettings> setShared(std::shared_ptr<SystemSettings> settings);
    // Returns the previous fallback.
    static Fallback setFallback(Fallback fallback);
};

} // namespace lumivane
