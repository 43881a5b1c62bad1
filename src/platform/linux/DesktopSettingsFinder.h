#pragma once
#include "platform/SystemSettings.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// A settings program as its installed desktop entry describes it.
struct DesktopSettingsApp {
    std::string id;                // "gnome-display-panel.desktop"
    std::filesystem::path entry;   // the .desktop file
    std::vector<std::string> argv; // from its Exec line, the program resolved on PATH
};

// Finds the desktop's settings for a page by the desktop entries installed under the XDG data
// directories (GNOME, KDE, Xfce, Cinnamon, MATE, LXQt, ARandR), not by the desktop's name. An entry
// counts when it is not hidden, its TryExec and its program exist, and it is meant for the current
// desktop (OnlyShowIn / NotShowIn against XDG_CURRENT_DESKTOP, when that is set).
namespace DesktopSettingsFinder {

// The desktop entry ids tried for a page, in order.
std::span<const std::string_view> candidates(SettingsPage page);
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications (with their defaults).
std::vector<std::filesystem::path> applicationDirectories();
std::optional<DesktopSettingsApp> find(SettingsPage page);

// The argument vector of a desktop entry's Exec value: quoting and escapes undone, field codes
// (%f, %U, ...) dropped, "%%" made "%"; absent when the value is malformed.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

} // namespace DesktopSettingsFinder

} // namespace lumivane
