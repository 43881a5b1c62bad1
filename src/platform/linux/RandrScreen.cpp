#include "platform/linux/RandrScreen.h"

#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XcbReply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/uio.h>

namespace lumivane {

namespace {

std::string errorText(xcb_generic_error_t* error) {
    if (!error) return {};
    std::string text;
    switch (error->error_code) {
    case XCB_MATCH:
        text = "BadMatch";
        break;
    case XCB_VALUE:
        text = "BadValue";
        break;
    case XCB_ALLOC:
        text = "BadAlloc";
        break;
    case XCB_ACCESS:
        text = "BadAccess";
        break;
    default:
        text = "X error " + std::to_string(error->error_code);
    }
    std::free(error);
    return text;
}

std::string atomName(xcb_connection_t* c, xcb_atom_t atom) {
    auto name = xcbReply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!name) return {};
    return std::string(xcb_get_atom_name_name(name.get()), size_t(xcb_get_atom_name_name_length(name.get())));
}

// RRSetMonitor sent by hand: the generated xcb_randr_set_monitor miscounts the request's length
// and the connection is closed for it.
xcb_void_cookie_t sendSetMonitor(xcb_connection_t* c, xcb_window_t window,
                                 const xcb_randr_monitor_info_t& info) {
    static const xcb_protocol_request_t request = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    xcb_randr_set_monitor_request_t fixed{};
    fixed.window = window;
    iovec parts[4];
    parts[2] = {&fixed, sizeof fixed};
    parts[3] = {const_cast<xcb_randr_monitor_info_t*>(&info), sizeof info};
    return {xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
}

uint32_t scaledMm(int pixels, int basePixels, uint32_t baseMm) {
    if (basePixels <= 0 || baseMm == 0) return uint32_t(std::max(1, pixels * 254 / 960)); // 96 dpi
    return uint32_t(std::max<int64_t>(1, int64_t(pixels) * baseMm / basePixels));
}

} // namespace

RandrScreen::RandrScreen(const std::string& display) : c_(connectXDisplay(display)) {
    if (!connected()) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    if (!screen) return;
    root_ = screen->root;
    // The server answers a client by the RandR version it said it speaks.
    std::free(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
    setupSize_ = {screen->width_in_pixels, screen->height_in_pixels, screen->width_in_millimeters,
                  screen->height_in_millimeters};
}

RandrScreen::~RandrScreen() {
    xcb_disconnect(c_);
}

bool RandrScreen::connected() const {
    return c_ && !xcb_connection_has_error(c_);
}

bool RandrScreen::hasMonitors() const {
    if (!connected() || !root_) return false;
    const auto* extension = xcb_get_extension_data(c_, &xcb_randr_id);
    if (!extension || !extension->present) return false;
    auto version = xcbReply(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 5);
}

std::optional<RandrScreen::Size> RandrScreen::size() const {
    if (!connected() || !root_) return std::nullopt;
    auto geometry = xcbReply(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
    if (!geometry) return std::nullopt;
    // The millimetres of the set-up are those of the size at connection time.
    Size now{geometry->width, geometry->height, setupSize_.mmWidth, setupSize_.mmHeight};
    if (now.width != setupSize_.width)
        now.mmWidth = scaledMm(now.width, setupSize_.width, setupSize_.mmWidth);
    if (now.height != setupSize_.height)
        now.mmHeight = scaledMm(now.height, setupSize_.height, setupSize_.mmHeight);
    return now;
}

std::optional<std::pair<RandrScreen::Size, RandrScreen::Size>> RandrScreen::sizeRange() const {
    if (!connected() || !root_) return std::nullopt;
    auto range = xcbReply(
        xcb_randr_get_screen_size_range_reply(c_, xcb_randr_get_screen_size_range(c_, root_), nullptr));
    if (!range) return std::nullopt;
    return std::pair<Size, Size>{{range->min_width, range->min_height, 0, 0},
                                 {range->max_width, range->max_height, 0, 0}};
}

std::vector<RandrScreen::Output> RandrScreen::outputs() const {
    std::vector<Output> found;
    if (!connected() || !root_) return found;
    auto resources = xcbReply(xcb_randr_get_screen_resources_current_reply(
        c_, xcb_randr_get_screen_resources_current(c_, root_), nullptr));
    if (!resources) return found;
    auto primary =
        xcbReply(xcb_randr_get_output_primary_reply(c_, xcb_randr_get_output_primary(c_, root_), nullptr));
    const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
        auto info = xcbReply(xcb_randr_get_output_info_reply(
            c_, xcb_randr_get_output_info(c_, ids[i], resources->config_timestamp), nullptr));
        if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) continue;
        auto crtc = xcbReply(xcb_randr_get_crtc_info_reply(
            c_, xcb_randr_get_crtc_info(c_, info->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0) continue;
        Output output;
        output.name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                           size_t(xcb_randr_get_output_info_name_length(info.get())));
        output.area = {crtc->x, crtc->y, crtc->width, crtc->height};
        output.primary = primary && primary->output == ids[i];
        for (int m = 0; m < modeCount; ++m)
            if (modes[m].id == crtc->mode && modes[m].htotal && modes[m].vtotal)
                output.refreshRate = double(modes[m].dot_clock) / (double(modes[m].htotal) * modes[m].vtotal);
        found.push_back(std::move(output));
    }
    // The primary output first: it is the main display.
    std::stable_partition(found.begin(), found.end(), [](const Output& o) { return o.primary; });
    return found;
}

std::vector<RandrScreen::Monitor> RandrScreen::monitors() const {
    std::vector<Monitor> found;
    if (!connected() || !root_) return found;
    auto list = xcbReply(xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 0), nullptr));
    if (!list) return found;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(list.get()); it.rem;
         xcb_randr_monitor_info_next(&it))
        found.push_back(
            {atomName(c_, it.data->name), {it.data->x, it.data->y, it.data->width, it.data->height}});
    return found;
}

std::string RandrScreen::setSize(const Size& size) const {
    if (!connected() || !root_) return "no connection";
    return errorText(xcb_request_check(c_, xcb_randr_set_screen_size_checked(c_, root_, uint16_t(size.width),
                                                                             uint16_t(size.height),
                                                                             size.mmWidth, size.mmHeight)));
}

std::string RandrScreen::setMonitor(const std::string& name, const ScreenRect& area,
                                    const Size& screen) const {
    if (!connected() || !root_) return "no connection";
    auto atom = xcbReply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr));
    if (!atom) return "no atom for the monitor's name";
    xcb_randr_monitor_info_t info{};
    info.name = atom->atom;
    info.primary = 0;
    info.automatic = 0;
    info.nOutput = 0;
    info.x = int16_t(area.x);
    info.y = int16_t(area.y);
    info.width = uint16_t(area.width);
    info.height = uint16_t(area.height);
    info.width_in_millimeters = scaledMm(area.width, screen.width, screen.mmWidth);
    info.height_in_millimeters = scaledMm(area.height, screen.height, screen.mmHeight);
    // A monitor of the same name is refused (BadValue): it is replaced by deleting it first.
    std::free(xcb_request_check(c_, xcb_randr_delete_monitor_checked(c_, root_, atom->atom)));
    std::string failed = errorText(xcb_request_check(c_, sendSetMonitor(c_, root_, info)));
    if (failed.empty() && xcb_connection_has_error(c_)) failed = "the X connection broke";
    return failed;
}

std::string RandrScreen::deleteMonitor(const std::string& name) const {
    if (!connected() || !root_) return "no connection";
    auto atom = xcbReply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, uint16_t(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_NONE) return "no such monitor";
    return errorText(xcb_request_check(c_, xcb_randr_delete_monitor_checked(c_, root_, atom->atom)));
}

bool RandrScreen::isBuiltinConnector(const std::string& outputName) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (outputName.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace lumivane
