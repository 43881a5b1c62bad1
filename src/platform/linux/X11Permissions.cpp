#include "platform/linux/X11Permissions.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/CaptureArea.h"
#include "platform/linux/XAccessChecks.h"
#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace lumivane {

namespace {

struct Connection {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    Connection(const X11Permissions::Connect& connect, const std::string& name) {
        if (name.empty() && !std::getenv("DISPLAY")) return;
        c = connect(name, &screen);
        if (c && xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
        }
    }
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

} // namespace

X11Permissions::X11Permissions(Connect connect) : connect_(std::move(connect)) {
    if (!connect_)
        connect_ = [](const std::string& display, int* screen) { return connectXDisplay(display, screen); };
}

bool X11Permissions::check(Kind kind, const std::string& xDisplay) {
    // A capture name may carry the area of one monitor (":0@1920x1080+1280+0"): its first pixel
    // is the one read, on the display the name begins with.
    const auto target = CaptureArea::parse(xDisplay);
    if (!target) return false;
    Connection x(connect_, target->display);
    if (!x.c) return false;
    switch (kind) {
    case Kind::screenRecording:
        return XAccessChecks::canReadPixel(x.c, x.screen, target->area ? int16_t(target->area->x) : 0,
                                           target->area ? int16_t(target->area->y) : 0);
    case Kind::accessibility:
        return XAccessChecks::hasXTest(x.c);
    case Kind::inputMonitoring:
        return XAccessChecks::hasXInput2(x.c);
    }
    return false;
}

void X11Permissions::request(Kind kind) {
    // X has no prompt: the person grants access with the server's own means (xhost, a cookie).
    logPlain(std::string("Lumivane: ") +
             (kind == Kind::screenRecording ? "screen recording"
              : kind == Kind::accessibility ? "accessibility"
                                            : "input monitoring") +
             " is not allowed by the X server; it cannot be requested from here");
}

} // namespace lumivane
