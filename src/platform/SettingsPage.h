#pragma once

namespace lumivane {

// The pages of the desktop's settings the program sends a person to.
enum class SettingsPage { displays, privacy, sharing, loginItems, keyboardShortcuts };

} // namespace lumivane
