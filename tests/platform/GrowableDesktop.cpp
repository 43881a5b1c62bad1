#include "GrowableDesktop.h"

#include "platform/linux/RandrMonitorDisplaySystem.h"
#include "platform/linux/XDisplayAccess.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace lumivane::testkit {

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

struct Connection {
    explicit Connection(const std::string& display) : c(connectXDisplay(display)) {}
    ~Connection() { xcb_disconnect(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_connection_t* c;
};

// Shows the screen's one output at width x height from the corner, making the mode if needed.
bool showOutput(xcb_connection_t* c, xcb_window_t root, int width, int height) {
    auto res = reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res || res->num_crtcs < 1 || res->num_outputs < 1) return false;
    xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(res.get())[0];
    xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(res.get())[0];
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "-desk";
    xcb_randr_mode_info_t info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.htotal = info.width;
    info.vtotal = info.height;
    info.dot_clock = uint32_t(width * height * 60);
    info.name_len = uint16_t(name.size());
    auto made = reply(xcb_randr_create_mode_reply(
        c, xcb_randr_create_mode(c, root, info, uint32_t(name.size()), name.c_str()), nullptr));
    if (!made) return false;
    xcb_randr_add_output_mode(c, output, made->mode);
    auto r = reply(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, res->config_timestamp, 0, 0, made->mode,
                                  XCB_RANDR_ROTATION_ROTATE_0, 1, &output),
        nullptr));
    return r && r->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

bool switchOutputOff(xcb_connection_t* c, xcb_window_t root) {
    auto res = reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res || res->num_crtcs < 1) return false;
    xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(res.get())[0];
    auto r = reply(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, res->config_timestamp, 0, 0, XCB_NONE,
                                  XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
        nullptr));
    return r && r->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

} // namespace

bool GrowableDesktop::start(int width, int height, int largestWidth, int largestHeight) {
    if (!server_.start(largestWidth, largestHeight)) return false;
    Connection x(display());
    if (xcb_connection_has_error(x.c)) return false;
    auto version = reply(xcb_randr_query_version_reply(x.c, xcb_randr_query_version(x.c, 1, 5), nullptr));
    if (!version || !switchOutputOff(x.c, x.root())) return false;
    RandrScreen screen(display());
    const uint32_t mmW = uint32_t(width * 254 / 960), mmH = uint32_t(height * 254 / 960);
    if (!screen.setSize({width, height, mmW, mmH}).empty()) return false;
    return showOutput(x.c, x.root(), width, height) && size() == std::pair{width, height};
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
