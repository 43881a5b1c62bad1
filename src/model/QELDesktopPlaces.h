#pragma once

namespace lumivane {

// What this computer's desktop has for the texts that send a person somewhere on it: the
// compositor's services or the X server, GNOME's Settings, the tray or the main window's ≡ menu.
struct QELDesktopPlaces {
    // GNOME's compositor on Wayland: its screen cast and remote desktop stand for the X display
    // and XTEST, and no X tool moves its monitors.
    bool gnomeWayland = false;
    // A GNOME session, whose Settings holds Displays and Sharing.
    bool gnome = false;
    // The program's menu shows in a tray; otherwise it is the ≡ menu in the main window's header.
    bool tray = true;
    // A Wayland desktop that is not GNOME's, whose screen the desktop portal shares once a person
    // allows it in the desktop's dialog; its X programs alone take input, through XWayland.
    bool portal = false;

    // This session as the program chose it at start-up, with XDG_CURRENT_DESKTOP.
    static QELDesktopPlaces here(bool tray);

    bool operator==(const QELDesktopPlaces&) const = default;
};

} // namespace lumivane
