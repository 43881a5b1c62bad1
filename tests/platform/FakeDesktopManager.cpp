#include "FakeDesktopManager.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace lumivane::testkit {

FakeDesktopManager::FakeDesktopManager(const std::string& display, uint32_t desktops, uint32_t current) {
    int screenNumber = 0;
    c_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_)) return;
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    currentAtom_ = atom("_NET_CURRENT_DESKTOP");
    const uint32_t checkAtom = atom("_NET_SUPPORTING_WM_CHECK");

    check_ = xcb_generate_id(c_);
    xcb_create_window(c_, 0, check_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    setCardinal(check_, checkAtom, XCB_ATOM_WINDOW, check_);
    setCardinal(root_, checkAtom, XCB_ATOM_WINDOW, check_);
    setCardinal(root_, atom("_NET_NUMBER_OF_DESKTOPS"), XCB_ATOM_CARDINAL, desktops);
    setCardinal(root_, currentAtom_, XCB_ATOM_CARDINAL, current);

    // The focused window is mapped before the redirection, which would otherwise hold it back.
    const uint32_t window = xcb_generate_id(c_);
    const uint32_t keys = XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_EVENT_MASK, &keys);
    xcb_map_window(c_, window);
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &redirect));
    ready_ = error == nullptr;
    std::free(error);
}

FakeDesktopManager::~FakeDesktopManager() {
    if (!c_) return;
    // Gives up the redirection before leaving, so a manager made right after can take it.
    if (ready_) quit();
    xcb_disconnect(c_);
}

uint32_t FakeDesktopManager::atom(const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

void FakeDesktopManager::setCardinal(uint32_t window, uint32_t property, uint32_t type, uint32_t value) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, property, type, 32, 1, &value);
}

std::vector<FakeDesktopManager::Seen> FakeDesktopManager::seen(size_t count,
                                                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    while (seen_.size() < count && std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(c_);
        if (!event) {
            poll(&fd, 1, 50);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_RELEASE)
            seen_.push_back(
                {Seen::Kind::keyRelease, reinterpret_cast<xcb_key_release_event_t*>(event)->detail});
        if (type == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == currentAtom_ && message->window == root_ && message->format == 32) {
                seen_.push_back({Seen::Kind::desktopRequest, message->data.data32[0]});
                setCardinal(root_, currentAtom_, XCB_ATOM_CARDINAL, message->data.data32[0]);
                xcb_flush(c_);
            }
        }
        std::free(event);
    }
    return seen_;
}

uint32_t FakeDesktopManager::currentDesktop() {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, currentAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t value = UINT32_MAX;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

void FakeDesktopManager::quit() {
    if (!ready_) return;
    ready_ = false;
    xcb_destroy_window(c_, check_);
    const uint32_t none = 0;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &none);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

} // namespace lumivane::testkit
