#include "platform/linux/RandrSingleOutput.h"

#include "platform/linux/RandrScreen.h"
#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XcbReply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace lumivane {

namespace {

struct SingleOutput {
    xcb_randr_crtc_t crtc = XCB_NONE;
    xcb_randr_output_t output = XCB_NONE;
    xcb_timestamp_t configured = XCB_CURRENT_TIME;
};

bool findSingleOutput(xcb_connection_t* c, xcb_window_t root, SingleOutput& out) {
    auto res = xcbReply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res || res->num_crtcs < 1 || res->num_outputs < 1) return false;
    out.crtc = xcb_randr_get_screen_resources_current_crtcs(res.get())[0];
    out.output = xcb_randr_get_screen_resources_current_outputs(res.get())[0];
    out.configured = res->config_timestamp;
    return true;
}

bool setSingleOutputMode(xcb_connection_t* c, const SingleOutput& o, xcb_randr_mode_t mode) {
    const bool on = mode != XCB_NONE;
    auto r = xcbReply(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, o.crtc, XCB_CURRENT_TIME, o.configured, 0, 0, mode,
                                  XCB_RANDR_ROTATION_ROTATE_0, on ? 1 : 0, on ? &o.output : nullptr),
        nullptr));
    return r && r->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

xcb_randr_mode_t makeDesktopMode(xcb_connection_t* c, xcb_window_t root, int width, int height) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "-desk";
    xcb_randr_mode_info_t info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.htotal = info.width;
    info.vtotal = info.height;
    info.dot_clock = uint32_t(width * height * 60);
    info.name_len = uint16_t(name.size());
    auto made = xcbReply(xcb_randr_create_mode_reply(
        c, xcb_randr_create_mode(c, root, info, uint32_t(name.size()), name.c_str()), nullptr));
    return made ? made->mode : xcb_randr_mode_t(XCB_NONE);
}

} // namespace

std::string showSingleOutputDesktop(const std::string& xDisplay, int width, int height) {
    xcb_connection_t* c = connectXDisplay(xDisplay);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned(c, &xcb_disconnect);
    if (xcb_connection_has_error(c)) return "cannot connect to X display " + xDisplay;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto version = xcbReply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version) return "no RandR";
    SingleOutput outputs;
    if (!findSingleOutput(c, root, outputs)) return "no output";
    if (!setSingleOutputMode(c, outputs, XCB_NONE)) return "cannot switch the output off";
    const uint32_t mmWidth = uint32_t(width * 254 / 960), mmHeight = uint32_t(height * 254 / 960);
    if (auto failed = RandrScreen(xDisplay).setSize({width, height, mmWidth, mmHeight}); !failed.empty())
        return failed;
    const xcb_randr_mode_t mode = makeDesktopMode(c, root, width, height);
    if (mode == XCB_NONE) return "cannot make a mode";
    xcb_randr_add_output_mode(c, outputs.output, mode);
    if (!findSingleOutput(c, root, outputs) || !setSingleOutputMode(c, outputs, mode))
        return "cannot show the output";
    return {};
}

} // namespace lumivane
