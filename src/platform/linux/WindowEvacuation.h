#pragma once
#include "platform/linux/ScreenRect.h"

#include <cstdint>

struct xcb_connection_t;

namespace lumivane {

// Asks every managed top-level window that lies mostly inside `leaving` to move into `main`,
// keeping its place relative to the area's corner where it fits: through the window manager
// (_NET_MOVERESIZE_WINDOW) where one says it takes that, else by ConfigureWindow. Waits up to a
// second for the windows to get there, so that nothing is stranded where the picture is about to
// stop. Returns how many windows were asked to move.
int moveWindowsOff(xcb_connection_t* c, uint32_t root, const ScreenRect& leaving, const ScreenRect& main);

} // namespace lumivane
