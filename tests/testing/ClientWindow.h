#pragma once
// An X client's window of its own, as an application maps one (the window manager, if any,
// manages it); the connection keeps it and it goes with the object.
#include "platform/linux/XcbReply.h"

#include <xcb/xcb.h>

#include <string>
#include <utility>

namespace lumivane::testkit {

class ClientWindow {
public:
    ClientWindow(const std::string& display, int x, int y, int width, int height)
        : c_(xcb_connect(display.c_str(), nullptr)),
          root_(xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root), window_(xcb_generate_id(c_)) {
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, int16_t(x), int16_t(y), uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~ClientWindow() { xcb_disconnect(c_); }
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    void moveTo(int x, int y) {
        const uint32_t to[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
        xcb_flush(c_);
    }
    // Its left edge on the screen (far off it when the server does not answer).
    int left() {
        auto at = xcbReply(xcb_translate_coordinates_reply(c_, translate(), nullptr));
        return at ? at->dst_x : -100000;
    }
    // Where its middle is on the screen ({-1, -1} when the server does not answer).
    std::pair<int, int> middle() {
        auto size = xcbReply(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr));
        auto at = xcbReply(xcb_translate_coordinates_reply(c_, translate(), nullptr));
        if (!size || !at) return {-1, -1};
        return {at->dst_x + size->width / 2, at->dst_y + size->height / 2};
    }
    bool viewable() {
        auto attributes =
            xcbReply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

private:
    xcb_translate_coordinates_cookie_t translate() {
        return xcb_translate_coordinates(c_, window_, root_, 0, 0);
    }

    xcb_connection_t* c_;
    xcb_window_t root_, window_;
};

} // namespace lumivane::testkit
