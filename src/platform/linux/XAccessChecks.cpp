#include "platform/linux/XAccessChecks.h"

#include "platform/linux/XcbReply.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace lumivane::XAccessChecks {

namespace {} // namespace

xcb_screen_t* screen(xcb_connection_t* c, int number) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

bool canReadPixel(xcb_connection_t* c, int number, int16_t left, int16_t top) {
    auto* root = screen(c, number);
    if (!root) return false;
    auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, left, top, 1, 1, ~0u);
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, cookie, nullptr));
    return reply != nullptr;
}

bool hasXTest(xcb_connection_t* c) {
    XcbReply<xcb_test_get_version_reply_t> reply(
        xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr));
    return reply != nullptr;
}

bool hasXInput2(xcb_connection_t* c) {
    XcbReply<xcb_input_xi_query_version_reply_t> reply(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr));
    return reply && reply->major_version >= 2;
}

} // namespace lumivane::XAccessChecks
