#include "platform/linux/XcbInputTap.h"

#include "platform/linux/XInput2Root.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lumivane {

namespace {
constexpr int kStopCheckMillisWithoutWake = 100;
constexpr uint32_t kFocusFollowsPointer = 1; // the focus follows the pointer

double fixedToDouble(const xcb_input_fp3232_t& value) {
    return double(value.integral) + double(value.frac) / 4294967296.0;
}

uint64_t flagsOfXkbMods(uint8_t xMods) {
    uint64_t flags = 0;
    if (xMods & XCB_MOD_MASK_SHIFT) flags |= EventFlags::shift;
    if (xMods & XCB_MOD_MASK_LOCK) flags |= EventFlags::capsLock;
    if (xMods & XCB_MOD_MASK_CONTROL) flags |= EventFlags::control;
    if (xMods & XCB_MOD_MASK_1) flags |= EventFlags::option;
    if (xMods & XCB_MOD_MASK_4) flags |= EventFlags::command;
    return flags;
}
} // namespace

std::unique_ptr<InputTap> XcbInputTap::make(const std::string& display, InputTapOwner owner,
                                            std::function<void(const InputTapEvent&)> onEvent) {
    auto x = openXInput2Root(
        display, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                     XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                     XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
    if (!x) return nullptr;
    // XKB answers the modifier state; without it keys carry no flags.
    std::free(
        xcb_xkb_use_extension_reply(x->connection, xcb_xkb_use_extension(x->connection, 1, 0), nullptr));
    return std::unique_ptr<InputTap>(new XcbInputTap(x->connection, x->root, x->opcode,
                                                     std::move(x->xtestDevices), owner, std::move(onEvent)));
}

XcbInputTap::XcbInputTap(xcb_connection_t* connection, uint32_t root, uint8_t opcode,
                         std::set<int> xtestDevices, InputTapOwner owner,
                         std::function<void(const InputTapEvent&)> onEvent)
    : connection_(connection), root_(root), opcode_(opcode), xtestDevices_(std::move(xtestDevices)),
      owner_(owner), onEvent_(std::move(onEvent)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
}

XcbInputTap::~XcbInputTap() {
    stopping_ = true;
    if (wake_ >= 0) {
        const uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
    xcb_disconnect(connection_);
}

bool XcbInputTap::ownWindow(uint32_t window) const {
    if (window == 0 || window == root_ || owner_.idMask == 0) return false;
    return (window & ~owner_.idMask) == (owner_.idBase & ~owner_.idMask);
}

uint32_t XcbInputTap::windowUnderPointer(EventPoint& location) {
    uint32_t window = root_;
    bool first = true;
    // Down the tree to the deepest child: with a window manager the top child is its frame.
    for (int depth = 0; depth < 32; ++depth) {
        auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, window), nullptr);
        if (!reply) break;
        if (first) location = EventPoint{double(reply->root_x), double(reply->root_y)};
        first = false;
        const uint32_t child = reply->child;
        std::free(reply);
        if (child == 0) break;
        window = child;
    }
    return window;
}

void XcbInputTap::run() {
    // Sleeps until the server sends or the owner wakes it to stop; only without the wake
    // descriptor (eventfd refused) does it look at the stop flag now and then.
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
    const nfds_t count = wake_ >= 0 ? 2 : 1;
    const int timeout = wake_ >= 0 ? -1 : kStopCheckMillisWithoutWake;
    while (!stopping_ && !xcb_connection_has_error(connection_)) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            ::poll(fds, count, timeout);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == opcode_) handle(event, generic->event_type);
        }
        std::free(event);
    }
}

void XcbInputTap::handle(const void* rawEvent, uint16_t type) {
    InputTapEvent out;
    int source = 0;
    switch (type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const auto* key = static_cast<const xcb_input_raw_key_press_event_t*>(rawEvent);
        out.kind =
            type == XCB_INPUT_RAW_KEY_PRESS ? InputTapEvent::Kind::keyPress : InputTapEvent::Kind::keyRelease;
        out.detail = key->detail;
        source = key->sourceid;
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
    case XCB_INPUT_RAW_MOTION: {
        const auto* raw = static_cast<const xcb_input_raw_button_press_event_t*>(rawEvent);
        source = raw->sourceid;
        if (type != XCB_INPUT_RAW_MOTION) {
            out.kind = type == XCB_INPUT_RAW_BUTTON_PRESS ? InputTapEvent::Kind::buttonPress
                                                          : InputTapEvent::Kind::buttonRelease;
            out.detail = raw->detail;
            break;
        }
        out.kind = InputTapEvent::Kind::motion;
        // The raw values of valuators 0 and 1 (x and y), in the order of the set mask bits.
        const uint32_t* bits = xcb_input_raw_button_press_valuator_mask(raw);
        const int words = xcb_input_raw_button_press_valuator_mask_length(raw);
        const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues_raw(raw);
        const int count = xcb_input_raw_button_press_axisvalues_raw_length(raw);
        int index = 0;
        bool moved = false;
        for (int axis = 0; axis < words * 32 && index < count; ++axis) {
            if (!(bits[axis / 32] & (1u << (axis % 32)))) continue;
            if (axis == 0) out.dx = fixedToDouble(values[index]), moved = true;
            if (axis == 1) out.dy = fixedToDouble(values[index]), moved = true;
            ++index;
        }
        // Motion of scroll valuators alone: the wheel's clicks come as buttons 4 to 7.
        if (!moved) return;
        break;
    }
    default:
        return;
    }
    out.synthetic = xtestDevices_.count(source) > 0;
    const uint32_t under = windowUnderPointer(out.location);
    const bool key = out.kind == InputTapEvent::Kind::keyPress || out.kind == InputTapEvent::Kind::keyRelease;
    if (key) {
        auto* focus = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const uint32_t focused = focus ? focus->focus : 0;
        std::free(focus);
        out.towardOwnWindow = ownWindow(focused == kFocusFollowsPointer ? under : focused);
        auto* state = xcb_xkb_get_state_reply(
            connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        if (state) {
            out.flags = flagsOfXkbMods(state->mods);
            out.capsLocked = (state->lockedMods & XCB_MOD_MASK_LOCK) != 0;
        }
        std::free(state);
    } else {
        out.towardOwnWindow = ownWindow(under);
    }
    if (onEvent_ && !stopping_) onEvent_(out);
}

} // namespace lumivane
