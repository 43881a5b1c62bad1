#pragma once
#include <memory>
#include <string>

namespace lumivane {

class DisplaySystem;

// Which Linux display backend the program runs on.
enum class DisplayBackend { xvfb, randrMonitors };

// $LUMIVANE_DISPLAY_BACKEND forces one ("randr" or "xvfb"); unset or anything else lets the X
// display decide.
inline constexpr const char* kDisplayBackendVariable = "LUMIVANE_DISPLAY_BACKEND";
// The room a screen must be able to grow by to the right for virtual displays to be its monitors
// (a 1080p display).
inline constexpr int kRandrRoomWidth = 1920;
inline constexpr int kRandrRoomHeight = 1080;

// RandR monitors when forced, or when `xDisplay` answers RandR 1.5 or later and its screen can
// grow by the room above; otherwise a private Xvfb server per virtual display. A forced RandR
// choice on a display without RandR 1.5 falls back to Xvfb, with a log line.
DisplayBackend chooseDisplayBackend(const std::string& forced, const std::string& xDisplay);

// The backend chosen for $DISPLAY and the environment switch.
std::shared_ptr<DisplaySystem> makeLinuxDisplaySystem();

} // namespace lumivane
