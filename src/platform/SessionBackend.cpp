#include "platform/SessionBackend.h"

#include <atomic>

namespace lumivane {

namespace {
std::atomic<SessionBackend> chosen{SessionBackend::x11};
std::atomic<bool> chosenPortal{false};
} // namespace

bool isWaylandSession(const SessionFacts& facts) {
    return !facts.waylandDisplay.empty() || facts.sessionType == "wayland";
}

SessionBackend chooseSessionBackend(const SessionFacts& facts) {
    if (!isWaylandSession(facts)) return SessionBackend::x11;
    return facts.mutterScreenCast || facts.mutterWithoutScreenCast ? SessionBackend::gnomeWayland
                                                                   : SessionBackend::otherWayland;
}

bool mirrorsThroughPortal(const SessionFacts& facts) {
    return chooseSessionBackend(facts) == SessionBackend::otherWayland && facts.desktopPortal;
}

std::string sessionBackendLine(SessionBackend backend, bool throughPortal) {
    switch (backend) {
    case SessionBackend::x11:
        break;
    case SessionBackend::gnomeWayland:
        return "Lumivane: Wayland session of GNOME's compositor: the receiver's display is a virtual "
               "monitor of the compositor, captured over PipeWire, with input through its remote desktop";
    case SessionBackend::otherWayland:
        if (throughPortal)
            return "Lumivane: Wayland session without GNOME's screen cast: the receiver mirrors the screen "
                   "through the desktop portal, once a person allows it; it cannot extend the desktop";
        return "Lumivane: Wayland session without GNOME's screen cast or a desktop portal: the receiver "
               "cannot mirror or extend this desktop";
    }
    return "Lumivane: X11 session: displays, capture and input through the X server";
}

SessionBackend currentSessionBackend() {
    return chosen.load();
}

bool currentlyMirrorsThroughPortal() {
    return chosenPortal.load();
}

void setCurrentSessionBackend(SessionBackend backend, bool throughPortal) {
    chosen.store(backend);
    chosenPortal.store(backend == SessionBackend::otherWayland && throughPortal);
}

} // namespace lumivane
