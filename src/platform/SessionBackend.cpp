#include "platform/SessionBackend.h"

#include <atomic>

namespace lumivane {

namespace {
std::atomic<SessionBackend> chosen{SessionBackend::x11};
} // namespace

bool isWaylandSession(const SessionFacts& facts) {
    return !facts.waylandDisplay.empty() || facts.sessionType == "wayland";
}

SessionBackend chooseSessionBackend(const SessionFacts& facts) {
    if (!isWaylandSession(facts)) return SessionBackend::x11;
    return facts.mutterScreenCast ? SessionBackend::gnomeWayland : SessionBackend::otherWayland;
}

std::string sessionBackendLine(SessionBackend backend) {
    switch (backend) {
    case SessionBackend::x11:
        break;
    case SessionBackend::gnomeWayland:
        return "Lumivane: Wayland session of GNOME's compositor: the receiver's display is a virtual "
               "monitor of the compositor, captured over PipeWire, with input through its remote desktop";
    case SessionBackend::otherWayland:
        return "Lumivane: Wayland session without GNOME's screen cast: the receiver can only mirror "
               "through the desktop portal, or not at all";
    }
    return "Lumivane: X11 session: displays, capture and input through the X server";
}

SessionBackend currentSessionBackend() {
    return chosen.load();
}

void setCurrentSessionBackend(SessionBackend backend) {
    chosen.store(backend);
}

} // namespace lumivane
