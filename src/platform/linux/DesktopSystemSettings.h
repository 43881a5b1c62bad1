#pragma once
#include "platform/SystemSettings.h"

namespace lumivane {

// Opens the desktop's own settings program at its privacy page where one is installed (GNOME's
// or KDE's); X11 itself asks for no permission, so elsewhere a log line says so.
class DesktopSystemSettings final : public SystemSettings {
public:
    void openURL(const std::string& url) override;
};

} // namespace lumivane
