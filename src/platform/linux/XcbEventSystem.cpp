#include "platform/linux/XcbEventSystem.h"

#include "platform/MacKeyCodes.h"
#include "platform/linux/XDisplayAccess.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/linux/XcbInputTap.h"
#include "platform/linux/XcbPointerTap.h"

namespace lumivane {

namespace {
template <class T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

uint8_t xButton(MouseButton button) {
    switch (button) {
    case MouseButton::left:
        return 1;
    case MouseButton::center:
        return 2;
    case MouseButton::right:
        return 3;
    }
    return 1;
}

std::optional<uint8_t> pressType(MouseEventType type) {
    switch (type) {
    case MouseEventType::leftMouseDown:
    case MouseEventType::rightMouseDown:
    case MouseEventType::otherMouseDown:
        return XCB_BUTTON_PRESS;
    case MouseEventType::leftMouseUp:
    case MouseEventType::rightMouseUp:
    case MouseEventType::otherMouseUp:
        return XCB_BUTTON_RELEASE;
    default:
        return std::nullopt;
    }
}

int16_t coordinate(double value) {
    return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
}

// The shortcut's modifier bits in press order (Control, Option, Shift, Command) as Mac keys.
constexpr std::pair<uint32_t, uint16_t> kShortcutModifiers[] = {{1, 59}, {2, 58}, {4, 56}, {8, 55}};
} // namespace

XcbEventSystem::XcbEventSystem(const std::string& display) : display_(display) {
    int screenNumber = 0;
    xcb_connection_t* c = connectXDisplay(display, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = it.data->root;
    Freed<xcb_test_get_version_reply_t> test{
        xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr)};
    hasXTest_ = static_cast<bool>(test);
    Freed<xcb_xfixes_query_version_reply_t> fixes{
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr)};
    hasXFixes_ = fixes && fixes->major_version >= 2;
}

XcbEventSystem::~XcbEventSystem() {
    if (connection_) xcb_disconnect(connection_);
}

std::optional<EventPoint> XcbEventSystem::pointerLocation() {
    std::lock_guard lock(mutex_);
    if (!connection_) return std::nullopt;
    Freed<xcb_query_pointer_reply_t> reply{
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
    if (!reply) return std::nullopt;
    return EventPoint{double(reply->root_x), double(reply->root_y)};
}

void XcbEventSystem::warpPointer(EventPoint to) {
    std::lock_guard lock(mutex_);
    if (!connection_) return;
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, coordinate(to.x), coordinate(to.y));
    sync();
}

// Callers hold mutex_.
bool XcbEventSystem::fakeInput(uint8_t type, uint8_t detail, int16_t x, int16_t y) {
    if (!connection_ || !hasXTest_) return false;
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, x, y, 0);
    return true;
}

// A round trip, so the server has handled what was sent before the call returns.
bool XcbEventSystem::sync() {
    Freed<xcb_get_input_focus_reply_t> reply{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    return static_cast<bool>(reply);
}

bool XcbEventSystem::postMouse(const MouseEvent& event) {
    std::lock_guard lock(mutex_);
    const int16_t x = coordinate(event.location.x), y = coordinate(event.location.y);
    if (!fakeInput(XCB_MOTION_NOTIFY, 0, x, y)) return false;
    if (auto type = pressType(event.type)) fakeInput(*type, xButton(event.button));
    return sync();
}

bool XcbEventSystem::postScroll(const ScrollEvent& event) {
    std::lock_guard lock(mutex_);
    if (!connection_ || !hasXTest_) return false;
    // Positive wheel 1 scrolls up (button 4), positive wheel 2 scrolls left (button 6).
    auto clicks = [&](int32_t amount, uint8_t positive, uint8_t negative) {
        const uint8_t button = amount > 0 ? positive : negative;
        const int64_t count = std::min<int64_t>(std::abs(int64_t(amount)), kMaxWheelClicks);
        for (int64_t i = 0; i < count; ++i) {
            fakeInput(XCB_BUTTON_PRESS, button);
            fakeInput(XCB_BUTTON_RELEASE, button);
        }
    };
    clicks(event.wheel1, 4, 5);
    clicks(event.wheel2, 6, 7);
    return sync();
}

bool XcbEventSystem::postKey(const KeyEvent& event) {
    auto key = MacKeyCodes::xKeyCode(event.keyCode);
    if (!key) return false;
    std::lock_guard lock(mutex_);
    if (!fakeInput(event.down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *key)) return false;
    return sync();
}

std::optional<std::string> XcbEventSystem::typeShortcut(uint16_t keyCode, uint32_t modifiers) {
    auto key = MacKeyCodes::xKeyCode(keyCode);
    if (!key) return "no key for key code " + std::to_string(keyCode);
    std::lock_guard lock(mutex_);
    if (!connection_ || !hasXTest_) return std::string("the X server offers no XTest");
    std::vector<uint8_t> held;
    for (auto [bit, mac] : kShortcutModifiers)
        if (modifiers & bit) held.push_back(*MacKeyCodes::xKeyCode(mac));
    for (auto m : held)
        fakeInput(XCB_KEY_PRESS, m);
    fakeInput(XCB_KEY_PRESS, *key);
    fakeInput(XCB_KEY_RELEASE, *key);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        fakeInput(XCB_KEY_RELEASE, *m);
    if (!sync()) return std::string("the X server did not answer");
    return std::nullopt;
}

// Callers hold mutex_. 0 when the server cannot be asked.
uint32_t XcbEventSystem::atom(const char* name) {
    Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr)};
    return reply ? reply->atom : 0;
}

// Callers hold mutex_. A 32-bit property's first value, none when absent or of another type.
std::optional<uint32_t> XcbEventSystem::cardinal(uint32_t window, uint32_t property, uint32_t type) {
    xcb_generic_error_t* error = nullptr; // a window that is gone; freed here, not queued
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1), &error)};
    std::free(error);
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.p) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
}

EventSystem::SpaceSwitch XcbEventSystem::switchSpace(int direction) {
    std::lock_guard lock(mutex_);
    if (!connection_ || xcb_connection_has_error(connection_)) return SpaceSwitch::failed;
    const uint32_t check = atom("_NET_SUPPORTING_WM_CHECK"), count = atom("_NET_NUMBER_OF_DESKTOPS"),
                   current = atom("_NET_CURRENT_DESKTOP");
    if (!check || !count || !current) return SpaceSwitch::failed;
    // A window manager that is running names a window of its own that names itself; the root's
    // properties alone may be left over from one that has gone.
    const auto manager = cardinal(root_, check, XCB_ATOM_WINDOW);
    if (!manager || cardinal(*manager, check, XCB_ATOM_WINDOW) != manager) return SpaceSwitch::unsupported;
    const auto desktops = cardinal(root_, count, XCB_ATOM_CARDINAL);
    const auto shown = cardinal(root_, current, XCB_ATOM_CARDINAL);
    if (!desktops || !shown || *desktops == 0) return SpaceSwitch::unsupported;
    const int64_t target = int64_t(*shown) + (direction < 0 ? -1 : 1);
    if (target < 0 || target >= int64_t(*desktops)) return SpaceSwitch::atEdge;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = root_;
    message.type = current;
    message.data.data32[0] = uint32_t(target);
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    return sync() ? SpaceSwitch::requested : SpaceSwitch::failed;
}

std::vector<EventRect> XcbEventSystem::activeDisplayBounds() {
    std::lock_guard lock(mutex_);
    std::vector<EventRect> result;
    if (!connection_) return result;
    Freed<xcb_randr_get_monitors_reply_t> monitors{
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr)};
    if (monitors) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.p); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            EventRect r{double(it.data->x), double(it.data->y), double(it.data->width),
                        double(it.data->height)};
            if (r.width <= 0 || r.height <= 0) continue;
            if (it.data->primary)
                result.insert(result.begin(), r);
            else
                result.push_back(r);
        }
    }
    if (result.empty()) {
        Freed<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr)};
        if (geometry) result.push_back(EventRect{0, 0, double(geometry->width), double(geometry->height)});
    }
    return result;
}

std::optional<CursorPicture> XcbEventSystem::currentCursor() {
    std::lock_guard lock(mutex_);
    if (!connection_ || !hasXFixes_) return std::nullopt;
    Freed<xcb_xfixes_get_cursor_image_and_name_reply_t> reply{xcb_xfixes_get_cursor_image_and_name_reply(
        connection_, xcb_xfixes_get_cursor_image_and_name(connection_), nullptr)};
    if (!reply) return std::nullopt;
    CursorPicture picture;
    picture.width = reply->width;
    picture.height = reply->height;
    picture.hotX = reply->xhot;
    picture.hotY = reply->yhot;
    picture.serial = reply->cursor_serial;
    const size_t pixels = size_t(reply->width) * reply->height;
    if (xcb_xfixes_get_cursor_image_and_name_cursor_image_length(reply.p) < int(pixels)) return std::nullopt;
    // Each pixel is a premultiplied 0xAARRGGBB word; as little-endian bytes that is B, G, R, A.
    const uint32_t* argb = xcb_xfixes_get_cursor_image_and_name_cursor_image(reply.p);
    picture.bgra.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        picture.bgra[i * 4 + 0] = uint8_t(argb[i]);
        picture.bgra[i * 4 + 1] = uint8_t(argb[i] >> 8);
        picture.bgra[i * 4 + 2] = uint8_t(argb[i] >> 16);
        picture.bgra[i * 4 + 3] = uint8_t(argb[i] >> 24);
    }
    const char* name = xcb_xfixes_get_cursor_image_and_name_name(reply.p);
    picture.name.assign(name, size_t(xcb_xfixes_get_cursor_image_and_name_name_length(reply.p)));
    return picture;
}

std::unique_ptr<PointerTap>
XcbEventSystem::listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) {
    return XcbPointerTap::make(display_, std::move(onEvent));
}

std::unique_ptr<InputTap> XcbEventSystem::listenToInput(InputTapOwner owner,
                                                        std::function<void(const InputTapEvent&)> onEvent) {
    return XcbInputTap::make(display_, owner, std::move(onEvent));
}

} // namespace lumivane
