#pragma once
#include <string>

namespace lumivane {

// Which desktop the program's display, capture and input backends talk to.
enum class SessionBackend {
    x11,          // an X session: RandR or Xvfb displays, X capture, XTest input
    gnomeWayland, // a Wayland session of GNOME's compositor: its virtual monitors, PipeWire, its input
    // A Wayland session whose compositor offers no virtual monitor: the X backends run (on
    // XWayland at best), and the receiver can only mirror through the desktop portal, or not at all.
    otherWayland,
};

// What the choice reads of this process's session.
struct SessionFacts {
    std::string waylandDisplay;    // $WAYLAND_DISPLAY
    std::string sessionType;       // $XDG_SESSION_TYPE
    bool mutterScreenCast = false; // org.gnome.Mutter.ScreenCast is on the session bus
};

bool isWaylandSession(const SessionFacts& facts);
SessionBackend chooseSessionBackend(const SessionFacts& facts);
// The one log line that names the choice.
std::string sessionBackendLine(SessionBackend backend);

// The backend chosen at start-up (x11 until the program chose one).
SessionBackend currentSessionBackend();
void setCurrentSessionBackend(SessionBackend backend);

} // namespace lumivane
