#pragma once
// A window manager (openbox) on a private X server, for tests whose windows must really be
// mapped, stacked and activated. Header-only: the binaries that use it link XCB themselves.
#include "testing/TiedProcess.h"

#include <QRect>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace lumivane::testkit {

namespace detail {

inline xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

inline bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool has = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return has;
}

// Asks the window manager for the frame extents of a new unmapped window
// (_NET_REQUEST_FRAME_EXTENTS), as a client does before it maps one, until it answers
// (_NET_FRAME_EXTENTS on the window). Openbox may have read a request into its queue and then
// sleep on its connection without handling it: the next request wakes it, so it is asked again
// while no answer comes.
inline bool answersFrameRequest(xcb_connection_t* c, std::chrono::steady_clock::time_point deadline) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = atomNamed(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atomNamed(c, "_NET_FRAME_EXTENTS");
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = probe;
    ask.type = request;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ask));
        xcb_flush(c);
        for (int i = 0; i < 10 && !answered; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            answered = hasProperty(c, probe, extents);
        }
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return answered;
}

inline xcb_connection_t* connectTo(const char* display) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (c && !xcb_connection_has_error(c)) return c;
    if (c) xcb_disconnect(c);
    return nullptr;
}

} // namespace detail

// True once a window manager handles the display's windows. Its announcement on the root window
// (_NET_SUPPORTING_WM_CHECK) comes too early for that: openbox announces itself before it has
// finished starting, and a window mapped meanwhile stays unmapped until some later event wakes it
// (its main loop sleeps on the connection while the map request waits in the queue it had already
// read). So it must also answer a request from its main loop.
inline bool windowManagerReady(const char* display, std::chrono::seconds timeout) {
    xcb_connection_t* c = detail::connectTo(display);
    if (!c) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = detail::atomNamed(c, "_NET_SUPPORTING_WM_CHECK");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool announced = detail::hasProperty(c, root, check);
    while (!announced && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        announced = detail::hasProperty(c, root, check);
    }
    const bool ready = announced && detail::answersFrameRequest(c, deadline);
    xcb_disconnect(c);
    return ready;
}

// True once the window manager of the current DISPLAY has answered a request sent now. It handles
// what reaches it in order, so by then it has handled all that came before: a window's map, its
// placement, a move it was asked for.
inline bool windowManagerCaughtUp(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    xcb_connection_t* c = detail::connectTo(nullptr);
    if (!c) return false;
    const bool caughtUp = detail::answersFrameRequest(c, std::chrono::steady_clock::now() + timeout);
    xcb_disconnect(c);
    return caughtUp;
}

// Where the window manager's frame around a top-level window of the current DISPLAY is on the
// screen, border included, as the X server has it: the window's ancestor just below the root.
// Nothing while the window is not framed.
inline std::optional<QRect> frameAround(xcb_window_t window) {
    xcb_connection_t* c = detail::connectTo(nullptr);
    if (!c) return std::nullopt;
    std::optional<QRect> frame;
    xcb_window_t top = window;
    for (;;) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        const bool below = tree && tree->parent != tree->root;
        if (below) top = tree->parent;
        std::free(tree);
        if (!below) break;
    }
    if (top != window) {
        if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr)) {
            frame = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
            std::free(g);
        }
    }
    xcb_disconnect(c);
    return frame;
}

// Starts openbox on the current DISPLAY (`display`) and waits until it manages windows.
inline bool startWindowManager(TiedProcess& process, const std::string& display) {
    return process.start({"openbox", "--sm-disable"}, {.logFile = "/dev/null"}) &&
           windowManagerReady(display.c_str(), std::chrono::seconds(30));
}

// Starts the trayer panel (an XEmbed tray) along the top of the screen, 28 px high; with
// `reserve`, it also takes its height off the screen's work area, as a desktop's panel does.
inline bool startTrayPanel(TiedProcess& process, bool reserve) {
    return process.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                          "28", "--SetDockType", "true", "--SetPartialStrut", reserve ? "true" : "false",
                          "--transparent", "false"},
                         {.logFile = "/dev/null"});
}

inline void stopWindowManager(TiedProcess& process) {
    process.kill();
}

} // namespace lumivane::testkit
