#pragma once
#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace lumivane::testkit {

// The smallest XEmbed system tray: it owns the screen's tray selection, announces itself, and
// docks the first icon that asks into its 24 × 24 window at the screen's top-left corner.
class XEmbedTray {
public:
    explicit XEmbedTray(const std::string& display);
    ~XEmbedTray();
    XEmbedTray(const XEmbedTray&) = delete;
    XEmbedTray& operator=(const XEmbedTray&) = delete;

    // Takes the selection and tells the screen's clients; false without an X connection.
    bool claim();
    // Handles what arrived; the docked icon's window once one asked (an icon whose window is
    // made again asks again).
    std::optional<xcb_window_t> poll();
    // An icon is docked and its window is on screen.
    bool iconShown();

private:
    xcb_atom_t atom(const char* name);

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    std::optional<xcb_window_t> icon_;
};

} // namespace lumivane::testkit
