#include "platform/linux/X11Permissions.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/CaptureArea.h"
#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace lumivane {

namespace {

struct Connection {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    explicit Connection(const std::string& name) {
        if (name.empty() && !std::getenv("DISPLAY")) return;
        c = connectXDisplay(name, &screen);
        if (c && xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
        }
    }
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
    xcb_screen_t* root() const {
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        return it.rem ? it.data : nullptr;
    }
};

bool canReadPixels(const Connection& x, const std::optional<ScreenRect>& area) {
    auto* screen = x.root();
    if (!screen) return false;
    const int16_t left = area ? int16_t(area->x) : 0, top = area ? int16_t(area->y) : 0;
    auto cookie = xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, left, top, 1, 1, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(x.c, cookie, nullptr), &std::free);
    return reply != nullptr;
}

bool hasXTest(const Connection& x) {
    auto cookie = xcb_test_get_version(x.c, 2, 2);
    std::unique_ptr<xcb_test_get_version_reply_t, decltype(&std::free)> reply(
        xcb_test_get_version_reply(x.c, cookie, nullptr), &std::free);
    return reply != nullptr;
}

bool hasXInput2(const Connection& x) {
    auto cookie = xcb_input_xi_query_version(x.c, 2, 0);
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> reply(
        xcb_input_xi_query_version_reply(x.c, cookie, nullptr), &std::free);
    return reply && reply->major_version >= 2;
}

} // namespace

bool X11Permissions::check(Kind kind, const std::string& xDisplay) {
    // A capture name may carry the area of one monitor (":0@1920x1080+1280+0"): its first pixel
    // is the one read, on the display the name begins with.
    const auto target = CaptureArea::parse(xDisplay);
    if (!target) return false;
    Connection x(target->display);
    if (!x.c) return false;
    switch (kind) {
    case Kind::screenRecording:
        return canReadPixels(x, target->area);
    case Kind::accessibility:
        return hasXTest(x);
    case Kind::inputMonitoring:
        return hasXInput2(x);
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
