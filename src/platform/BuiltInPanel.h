#pragma once
#include <filesystem>
#include <string>

namespace lumivane {

// Whether this computer has a screen of its own: a panel wired inside the machine, or a lid.
namespace BuiltInPanel {

// A connected, showing RandR output of the X screen at `display` whose connector is a built-in
// panel's (eDP, LVDS, DSI). No server or no RandR answers false.
bool panelOnline(const std::string& display);
// An ACPI lid button, or an input device that reports the lid switch, under the file tree at
// `root` ("/" on a real machine; tests hand a fixture tree).
bool hasLid(const std::filesystem::path& root = "/");
// The text of an input device's capabilities/sw file: hexadecimal words, the lowest bits last.
bool switchesIncludeLid(const std::string& capabilities);

} // namespace BuiltInPanel
} // namespace lumivane
