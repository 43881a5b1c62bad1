#pragma once
#include "platform/SystemSettings.h"

namespace lumivane {

// Opens the desktop's own settings program for a page, found by its installed desktop entry
// (DesktopSettingsFinder); started from the entry's argument vector, never through a shell. A
// desktop without one answers false, and the caller shows what to do instead. The privacy page
// always answers false: no desktop's privacy settings govern what the program needs (the X server
// or the compositor decides).
class DesktopSystemSettings final : public SystemSettings {
public:
    static constexpr const char* kDisplaysURL =
        "x-apple.systempreferences:com.apple.Displays-Settings.extension";

    static constexpr const char* kSharingURL =
        "x-apple.systempreferences:com.apple.Sharing-Settings.extension";

    bool open(SettingsPage page) override;
};

} // namespace lumivane
