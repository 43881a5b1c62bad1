#include "XTestWatcher.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace lumivane::testkit {

XTestWatcher::XTestWatcher(const std::string& display) {
    int screenNumber = 0;
    c_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_)) return;
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    const uint32_t window = xcb_generate_id(c_);
    const uint32_t mask = XCB_CW_EVENT_MASK;
    const uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask,
                      &events);
    xcb_map_window(c_, window);
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 4, 0), nullptr));
    window_ = window;
}

XTestWatcher::~XTestWatcher() {
    if (c_) xcb_disconnect(c_);
}

bool XTestWatcher::wearCursor(uint16_t glyph, const std::string& name) {
    const uint32_t font = xcb_generate_id(c_);
    xcb_open_font(c_, font, 6, "cursor");
    const uint32_t cursor = xcb_generate_id(c_);
    xcb_create_glyph_cursor(c_, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xffff, 0xffff, 0xffff);
    xcb_xfixes_set_cursor_name(c_, cursor, uint16_t(name.size()), name.data());
    xcb_change_window_attributes(c_, window_, XCB_CW_CURSOR, &cursor);
    auto* reply = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const bool ok = reply != nullptr;
    free(reply);
    return ok;
}

std::vector<XTestWatcher::Press> XTestWatcher::presses(size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    while (presses_.size() < count && std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(c_);
        if (!event) {
            poll(&fd, 1, 50);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE)
            presses_.push_back(
                {true, type == XCB_BUTTON_PRESS, reinterpret_cast<xcb_button_press_event_t*>(event)->detail});
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            presses_.push_back(
                {false, type == XCB_KEY_PRESS, reinterpret_cast<xcb_key_press_event_t*>(event)->detail});
        free(event);
    }
    return presses_;
}

bool XTestWatcher::keyHeld(uint8_t xKeyCode) {
    auto* reply = xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr);
    if (!reply) return false;
    const bool held = reply->keys[xKeyCode / 8] & (1 << (xKeyCode % 8));
    free(reply);
    return held;
}

uint16_t XTestWatcher::buttonMask() {
    auto* reply = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
    if (!reply) return 0;
    const uint16_t mask = reply->mask;
    free(reply);
    return mask;
}

} // namespace lumivane::testkit
