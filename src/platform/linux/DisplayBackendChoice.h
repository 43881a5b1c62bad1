#pragma once
#include <memory>
#include <string>

namespace lumivane {

class DisplaySystem;

// Which Linux display backend the program runs on, in the order they are preferred.
enum class DisplayBackend { randrOutputs, randrMonitors, xvfb };

// $LUMIVANE_DISPLAY_BACKEND forces one ("output", "randr" for monitors, or "xvfb"); unset or
// anything else lets the X display decide.
inline constexpr const char* kDisplayBackendVariable = "LUMIVANE_DISPLAY_BACKEND";
// The room a screen must be able to grow by to the right for virtual displays to be on it
// (a 1080p display).
inline constexpr int kRandrRoomWidth = 1920;
inline constexpr int kRandrRoomHeight = 1080;

// A spare output when `xDisplay` answers RandR 1.5, has an output with a free CRTC and its screen
// can grow by the room above; else RandR monitors when it can grow; otherwise a private Xvfb
// server per virtual display. What dead earlier runs left on the screen is removed first, so the
// room measured is the person's own. A forced RandR choice on a display without RandR 1.5 falls
// back to Xvfb, with a log line.
DisplayBackend chooseDisplayBackend(const std::string& forced, const std::string& xDisplay);

// The backend chosen for $DISPLAY and the environment switch.
std::shared_ptr<DisplaySystem> makeLinuxDisplaySystem();

} // namespace lumivane
