#include "model/QELDesktopPlaces.h"

#include "platform/SessionBackend.h"

#include <cstdlib>
#include <string_view>

namespace lumivane {

namespace {

// "GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME", ...
bool namesGnome(std::string_view desktops) {
    while (!desktops.empty()) {
        const auto colon = desktops.find(':');
        if (desktops.substr(0, colon) == "GNOME") return true;
        if (colon == std::string_view::npos) break;
        desktops.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace

QELDesktopPlaces QELDesktopPlaces::here(bool tray) {
    QELDesktopPlaces places;
    places.gnomeWayland = currentSessionBackend() == SessionBackend::gnomeWayland;
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    places.gnome = places.gnomeWayland || (desktops && namesGnome(desktops));
    places.tray = tray;
    places.portal = currentlyMirrorsThroughPortal();
    return places;
}

} // namespace lumivane
