#include "platform/linux/XcbPointerTap.h"

#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace lumivane {

namespace {
constexpr int kPollMillis = 100;

// The device id of the XTest pointer, or -1 when the server has none.
int findXTestPointer(xcb_connection_t* c) {
    auto* reply =
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!reply) return -1;
    int found = -1;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const char* name = xcb_input_xi_device_info_name(it.data);
        const int length = xcb_input_xi_device_info_name_length(it.data);
        constexpr std::string_view kName = "XTEST pointer";
        std::string_view text(name, size_t(length));
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER &&
            text.find(kName) != std::string_view::npos) {
            found = it.data->deviceid;
            break;
        }
    }
    std::free(reply);
    return found;
}
} // namespace

std::unique_ptr<PointerTap> XcbPointerTap::make(const std::string& display,
                                                std::function<void(const PointerTapEvent&)> onEvent) {
    int screenNumber = 0;
    xcb_connection_t* c = connectXDisplay(display, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    auto fail = [c]() -> std::unique_ptr<PointerTap> {
        xcb_disconnect(c);
        return nullptr;
    };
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
    mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    auto cookie = xcb_input_xi_select_events_checked(c, root, 1, &mask.head);
    if (auto* error = xcb_request_check(c, cookie)) {
        std::free(error);
        return fail();
    }
    const int xtest = findXTestPointer(c);
    return std::unique_ptr<PointerTap>(
        new XcbPointerTap(c, root, extension->major_opcode, xtest, std::move(onEvent)));
}

XcbPointerTap::XcbPointerTap(xcb_connection_t* connection, uint32_t root, uint8_t opcode, int xtestPointer,
                             std::function<void(const PointerTapEvent&)> onEvent)
    : connection_(connection), root_(root), opcode_(opcode), xtestPointer_(xtestPointer),
      onEvent_(std::move(onEvent)) {
    thread_ = std::thread([this] { run(); });
}

XcbPointerTap::~XcbPointerTap() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(connection_);
}

void XcbPointerTap::run() {
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (!stopping_ && !xcb_connection_has_error(connection_)) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            poll(&fd, 1, kPollMillis);
            continue;
        }
        bool motion = false;
        bool injected = false;
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == opcode_ && generic->event_type == XCB_INPUT_RAW_MOTION) {
                motion = true;
                injected = reinterpret_cast<xcb_input_raw_motion_event_t*>(event)->sourceid == xtestPointer_;
            }
        }
        std::free(event);
        if (!motion) continue;
        auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        if (!reply) continue;
        PointerTapEvent tapEvent{EventPoint{double(reply->root_x), double(reply->root_y)}, injected};
        std::free(reply);
        if (onEvent_ && !stopping_) onEvent_(tapEvent);
    }
}

} // namespace lumivane
