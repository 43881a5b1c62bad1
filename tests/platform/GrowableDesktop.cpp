#include "GrowableDesktop.h"

#include "platform/linux/RandrMonitorDisplaySystem.h"
#include "platform/linux/RandrSingleOutput.h"
#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace lumivane::testkit {

namespace {

struct Connection {
    explicit Connection(const std::string& display) : c(connectXDisplay(display)) {}
    ~Connection() { xcb_disconnect(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_connection_t* c;
};

} // namespace

bool GrowableDesktop::start(int width, int height, int largestWidth, int largestHeight) {
    if (!server_.start(largestWidth, largestHeight)) return false;
    return showSingleOutputDesktop(display(), width, height).empty() && size() == std::pair{width, height};
}

std::pair<int, int> GrowableDesktop::size() const {
    const auto now = RandrScreen(display()).size();
    return now ? std::pair{now->width, now->height} : std::pair{0, 0};
}

std::vector<RandrScreen::Monitor> GrowableDesktop::ownMonitors() const {
    std::vector<RandrScreen::Monitor> own;
    for (auto& m : RandrScreen(display()).monitors())
        if (m.name.rfind(RandrMonitorDisplaySystem::kMonitorPrefix, 0) == 0) own.push_back(m);
    return own;
}

void GrowableDesktop::showWindow(const ScreenRect& area, uint32_t colour) {
    Connection x(display());
    const xcb_window_t window = xcb_generate_id(x.c);
    const uint32_t values[] = {colour, 1};
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, window, x.root(), int16_t(area.x), int16_t(area.y),
                      uint16_t(area.width), uint16_t(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x.c, window);
    // A round trip: the server has drawn the window's background once it answers.
    std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    // The window stays when this connection closes.
    xcb_set_close_down_mode(x.c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
}

} // namespace lumivane::testkit
