#pragma once
#include <cstdint>

#include <xcb/xcb.h>

namespace lumivane::XAccessChecks {

// The root window's screen of a connection; null when the setup lists no such screen.
xcb_screen_t* screen(xcb_connection_t* c, int number);
// Whether one pixel of the screen's root window at (left, top) can be read.
bool canReadPixel(xcb_connection_t* c, int number, int16_t left = 0, int16_t top = 0);
// Whether the server answers for XTEST, the extension that injects input.
bool hasXTest(xcb_connection_t* c);
// Whether the server speaks XInput 2, which listens to input.
bool hasXInput2(xcb_connection_t* c);

} // namespace lumivane::XAccessChecks
