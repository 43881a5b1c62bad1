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

std::string sessionBackendLine(const SessionFacts& facts) {
    switch (chooseSessionBackend(facts)) {
    case SessionBackend::x11:
        break;
    case SessionBackend::gnomeWayland: {
        const std::string picture = facts.mutterScreenCast
                                        ? "the receiver's display is a virtual monitor of the compositor, "
                                          "captured over PipeWire"
                                        : "its screen cast is missing, so the receiver gets no picture";
        const std::string input =
            facts.mutterRemoteDesktop
                ? "input goes through its remote desktop"
                : "its remote desktop is missing, so no keyboard or mouse input is relayed";
        return "Lumivane: Wayland session of GNOME's compositor: " + picture + "; " + input;
    }
    case SessionBackend::otherWayland:
        if (mirrorsThroughPortal(facts))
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
