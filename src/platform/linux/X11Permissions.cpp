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

// Null when there is no display to name or the server cannot be reached.
xcb_connection_t* reach(const X11Permissions::Connect& connect, const std::string& name, int* screen) {
    if (name.empty() && !std::getenv("DISPLAY")) return nullptr;
    xcb_connection_t* c = connect(name, screen);
    if (c && xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

struct Connection {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    Connection(const X11Permissions::Connect& connect, const std::string& name)
        : c(reach(connect, name, &screen)) {}
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

} // namespace

// A server's answers and the connection that tells whether it still runs. Nothing is asked of
// the server for that: whatever it sent is read without waiting, and a server that ended has
// closed the connection by then.
struct X11Permissions::Server {
    std::string display;
    xcb_connection_t* c;
    bool xTest;
    bool xInput2;

    Server(std::string display, xcb_connection_t* c)
        : display(std::move(display)), c(c), xTest(XAccessChecks::hasXTest(c)),
          xInput2(XAccessChecks::hasXInput2(c)) {}
    ~Server() { xcb_disconnect(c); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool runs() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            std::free(event);
        return !xcb_connection_has_error(c);
    }
};

X11Permissions::X11Permissions(Connect connect) : connect_(std::move(connect)) {
    if (!connect_)
        connect_ = [](const std::string& display, int* screen) { return connectXDisplay(display, screen); };
}

X11Permissions::~X11Permissions() = default;

bool X11Permissions::check(Kind kind, const std::string& xDisplay) {
    // A capture name may carry the area of one monitor (":0@1920x1080+1280+0"): its first pixel
    // is the one read, on the display the name begins with.
    const auto target = CaptureArea::parse(xDisplay);
    if (!target) return false;
    if (kind != Kind::screenRecording) return hasExtension(kind, target->display);
    // Asked afresh: who may connect and the screen's size can change while the server runs.
    Connection x(connect_, target->display);
    if (!x.c) return false;
    return XAccessChecks::canReadPixel(x.c, x.screen, target->area ? int16_t(target->area->x) : 0,
                                       target->area ? int16_t(target->area->y) : 0);
}

bool X11Permissions::hasExtension(Kind kind, const std::string& display) {
    // Empty means $DISPLAY as it is now: another name is another server.
    const char* environment = std::getenv("DISPLAY");
    const std::string name = display.empty() && environment ? environment : display;
    std::lock_guard lock(mutex_);
    if (server_ && (server_->display != name || !server_->runs())) server_.reset();
    if (!server_) {
        int screen = 0;
        xcb_connection_t* c = reach(connect_, display, &screen);
        if (!c) return false;
        server_ = std::make_unique<Server>(name, c);
    }
    return kind == Kind::accessibility ? server_->xTest : server_->xInput2;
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
