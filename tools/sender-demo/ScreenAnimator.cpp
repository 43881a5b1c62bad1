#include "ScreenAnimator.h"

#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

namespace lumivane::demo {

bool ScreenAnimator::start(const std::string& xDisplay) {
    stop();
    int screen = 0;
    xcb_connection_t* c = connectXDisplay(xDisplay, &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    running_ = true;
    thread_ = std::thread([this, c, screen] { run(c, screen); });
    return true;
}

void ScreenAnimator::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void ScreenAnimator::run(void* connection, int screenNumber) {
    auto* c = static_cast<xcb_connection_t*>(connection);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    uint32_t frame = 0;
    while (running_ && !xcb_connection_has_error(c)) {
        // A fresh read of the root's size: mode changes resize the screen.
        auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr);
        if (!geometry) break;
        const uint16_t w = geometry->width, h = geometry->height;
        free(geometry);
        const uint32_t shade = (frame / 2) % 256;
        uint32_t background = (shade << 16) | ((255 - shade) << 8) | 0x40;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &background);
        xcb_rectangle_t all{0, 0, w, h};
        xcb_poly_fill_rectangle(c, screen->root, gc, 1, &all);
        uint32_t white = 0xFFFFFF;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
        const int16_t x = static_cast<int16_t>((frame * 16) % (w > 0 ? w : 1));
        xcb_rectangle_t bar{x, 0, static_cast<uint16_t>(w / 20 + 1), h};
        xcb_poly_fill_rectangle(c, screen->root, gc, 1, &bar);
        xcb_flush(c);
        ++frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    xcb_free_gc(c, gc);
    xcb_disconnect(c);
}

} // namespace lumivane::demo
