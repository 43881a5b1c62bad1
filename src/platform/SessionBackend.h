#pragma once
#include <string>

namespace lumivane {

// Which desktop the program's display, capture and input backends talk to.
enum class SessionBackend {
    x11, // an X session: RandR or Xvfb displays, X capture, XTest input
    // A Wayland session of GNOME's compositor: its virtual monitors, PipeWire, its input; also where
    // one of its screen cast and remote desktop is missing, which its Permissions window names.
    gnomeWayland,
    // A Wayland session whose compositor offers no virtual monitor: the receiver mirrors the screen
    // through the desktop portal, with a person's approval, where the desktop has one; the X
    // backends run otherwise (on XWayland at best).
    otherWayland,
};

// What the choice reads of this process's session.
struct SessionFacts {
    std::string waylandDisplay;    // $WAYLAND_DISPLAY
    std::string sessionType;       // $XDG_SESSION_TYPE
    bool mutterScreenCast = false; // org.gnome.Mutter.ScreenCast is on the session bus
    bool desktopPortal = false;    // org.freedesktop.portal.Desktop is on the bus, or starts on demand
    // GNOME's compositor is on the bus without its screen cast (its remote desktop or display
    // configuration is): its portal has no screen to share either.
    bool mutterWithoutScreenCast = false;
    bool mutterRemoteDesktop = false; // org.gnome.Mutter.RemoteDesktop is on the session bus
};

bool isWaylandSession(const SessionFacts& facts);
SessionBackend chooseSessionBackend(const SessionFacts& facts);
// Whether the other Wayland session mirrors through the desktop portal (it has one).
bool mirrorsThroughPortal(const SessionFacts& facts);

// The backend chosen at start-up (x11 until the program chose one), and whether it mirrors
// through the desktop portal.
SessionBackend currentSessionBackend();
bool currentlyMirrorsThroughPortal();
void setCurrentSessionBackend(SessionBackend backend, bool throughPortal = false);

// The one log line that names the choice made from `facts`, and what of it the session lacks.
std::string sessionBackendLine(const SessionFacts& facts);

} // namespace lumivane
