#include "platform/linux/XInput2Root.h"

#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <string_view>

namespace lumivane {

namespace {

std::set<int> xtestDeviceIds(xcb_connection_t* c) {
    std::set<int> found;
    auto* reply =
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!reply) return found;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        std::string_view name(xcb_input_xi_device_info_name(it.data),
                              size_t(xcb_input_xi_device_info_name_length(it.data)));
        if (name.find("XTEST") != std::string_view::npos) found.insert(it.data->deviceid);
    }
    std::free(reply);
    return found;
}

} // namespace

std::optional<XInput2Root> openXInput2Root(const std::string& display, uint32_t rawEventMask) {
    int screenNumber = 0;
    xcb_connection_t* c = connectXDisplay(display, &screenNumber);
    auto fail = [c]() -> std::optional<XInput2Root> {
        if (c) xcb_disconnect(c);
        return std::nullopt;
    };
    if (!c || xcb_connection_has_error(c)) return fail();
    const auto* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) return fail();
    auto* version = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool hasXI2 = version && version->major_version >= 2;
    std::free(version);
    if (!hasXI2) return fail();
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) return fail();
    const uint32_t root = it.data->root;

    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.mask = rawEventMask;
    if (auto* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head))) {
        std::free(error);
        return fail();
    }
    return XInput2Root{c, root, extension->major_opcode, xtestDeviceIds(c)};
}

} // namespace lumivane
