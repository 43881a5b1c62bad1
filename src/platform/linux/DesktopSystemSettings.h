#pragma once
#include "platform/SystemSettings.h"

namespace lumivane {

// Opens the desktop's own settings program (GNOME's or KDE's) where one is installed: its privacy
// page for the privacy panes (X11 itself asks for no permission), its display page for the
// displays pane, and GNOME's sharing page for the sharing pane; elsewhere a log line says so.
class DesktopSystemSettings final : public SystemSettings {
public:
    static constexpr const char* kDisplaysURL =
        "x-apple.systempreferences:com.apple.Displays-Settings.extension";

    static constexpr const char* kSharingURL =
        "x-apple.systempreferences:com.apple.Sharing-Settings.extension";

    void openURL(const std::string& url) override;
};

} // namespace lumivane
