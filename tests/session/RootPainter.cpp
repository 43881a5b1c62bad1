#include "RootPainter.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace lumivane::testkit {

RootPainter::RootPainter(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, root_, 0, nullptr);
}

RootPainter::~RootPainter() {
    xcb_disconnect(connection_);
}

void RootPainter::fill(uint32_t rgb, int16_t x, int16_t y, uint16_t width, uint16_t height) {
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
    xcb_rectangle_t rectangle{x, y, width, height};
    xcb_poly_fill_rectangle(connection_, root_, gc_, 1, &rectangle);
}

void RootPainter::sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace lumivane::testkit
