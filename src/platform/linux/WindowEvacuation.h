#pragma once
#include "platform/linux/ScreenRect.h"

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace lumivane {

// Asks every managed top-level window that lies mostly inside `leaving` to move into `main`,
// keeping its place relative to the area's corner where it fits: through the window manager
// (_NET_MOVERESIZE_WINDOW) where one says it takes that, else by ConfigureWindow. Waits up to a
// second for the windows to get there, so that nothing is stranded where the picture is about to
// stop. Returns how many windows were asked to move.
int moveWindowsOff(xcb_connection_t* c, uint32_t root, const ScreenRect& leaving, const ScreenRect& main);

// An area whose windows go to another: a display that moves, or one that goes and its windows
// with it to the main one.
struct WindowMove {
    ScreenRect from;
    ScreenRect to;
};

// The same for several areas in one pass: each window goes by the first move whose `from` holds
// most of it, so a window lands once even where one area's new place lies over another's old one.
int moveWindowsWith(xcb_connection_t* c, uint32_t root, const std::vector<WindowMove>& moves);

} // namespace lumivane
