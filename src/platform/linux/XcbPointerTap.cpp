#include "platform/linux/XcbPointerTap.h"

#include "platform/linux/XInput2Root.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace lumivane {

namespace {
constexpr int kPollMillis = 100;
} // namespace

std::unique_ptr<PointerTap> XcbPointerTap::make(const std::string& display,
                                                std::function<void(const PointerTapEvent&)> onEvent) {
    auto x = openXInput2Root(display, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
    if (!x) return nullptr;
    return std::unique_ptr<PointerTap>(
        new XcbPointerTap(x->connection, x->root, x->opcode, std::move(x->xtestDevices), std::move(onEvent)));
}

XcbPointerTap::XcbPointerTap(xcb_connection_t* connection, uint32_t root, uint8_t opcode,
                             std::set<int> xtestDevices, std::function<void(const PointerTapEvent&)> onEvent)
    : connection_(connection), root_(root), opcode_(opcode), xtestDevices_(std::move(xtestDevices)),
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
                const int source = reinterpret_cast<xcb_input_raw_motion_event_t*>(event)->sourceid;
                injected = xtestDevices_.count(source) > 0;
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
