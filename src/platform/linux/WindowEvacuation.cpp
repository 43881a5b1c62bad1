#include "platform/linux/WindowEvacuation.h"

#include "platform/linux/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivane {

namespace {

xcb_atom_t evacuationAtom(xcb_connection_t* c, const char* name) {
    auto reply =
        xcbReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

std::vector<uint32_t> propertyWords(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type) {
    auto reply =
        xcbReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {words, words + xcb_get_property_value_length(reply.get()) / 4};
}

// Top-level windows: the window manager's client list, else the root's mapped children.
std::vector<xcb_window_t> topLevels(xcb_connection_t* c, xcb_window_t root, bool& managed) {
    auto clients = propertyWords(c, root, evacuationAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    managed = !clients.empty();
    if (managed) return clients;
    std::vector<xcb_window_t> mapped;
    auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return mapped;
    const auto* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes =
            xcbReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            mapped.push_back(children[i]);
    }
    return mapped;
}

// The window's area on the screen, its border and the window manager's frame left out.
std::optional<ScreenRect> areaOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    auto geometry = xcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    auto at = xcbReply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!geometry || !at) return std::nullopt;
    return ScreenRect{at->dst_x, at->dst_y, geometry->width, geometry->height};
}

int64_t overlap(const ScreenRect& a, const ScreenRect& b) {
    const int64_t w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int64_t h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Where the window goes: the same offset from the main area's corner, pulled in to fit.
std::pair<int, int> placeIn(const ScreenRect& window, const ScreenRect& leaving, const ScreenRect& main) {
    const int x = main.x + std::clamp(window.x - leaving.x, 0, std::max(0, main.width - window.width));
    const int y = main.y + std::clamp(window.y - leaving.y, 0, std::max(0, main.height - window.height));
    return {x, y};
}

bool windowManagerMoves(xcb_connection_t* c, xcb_window_t root, xcb_atom_t moveResize) {
    const auto supported = propertyWords(c, root, evacuationAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return moveResize != XCB_NONE &&
           std::find(supported.begin(), supported.end(), moveResize) != supported.end();
}

void askToMove(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t moveResize,
               bool throughManager, int x, int y) {
    if (!throughManager) {
        const uint32_t values[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        return;
    }
    // Static gravity: x and y are the client's own corner; source 2, a pager (the person's wish).
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = moveResize;
    event.data.data32[0] = XCB_GRAVITY_STATIC | (1u << 8) | (1u << 9) | (2u << 12);
    event.data.data32[1] = uint32_t(x);
    event.data.data32[2] = uint32_t(y);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

int moveWindowsOff(xcb_connection_t* c, uint32_t root, const ScreenRect& leaving, const ScreenRect& main) {
    return moveWindowsWith(c, root, {{leaving, main}});
}

int moveWindowsWith(xcb_connection_t* c, uint32_t root, const std::vector<WindowMove>& moves) {
    if (!c || xcb_connection_has_error(c) || moves.empty()) return 0;
    bool managed = false;
    const auto windows = topLevels(c, root, managed);
    const xcb_atom_t moveResize = evacuationAtom(c, "_NET_MOVERESIZE_WINDOW");
    const bool throughManager = managed && windowManagerMoves(c, root, moveResize);
    struct Asked {
        xcb_window_t window;
        ScreenRect from;
        std::pair<int, int> to;
    };
    std::vector<Asked> asked;
    for (xcb_window_t window : windows) {
        const auto area = areaOf(c, root, window);
        if (!area || area->empty()) continue;
        // Mostly on an area that moves or goes: more than half of the window.
        const auto move = std::find_if(moves.begin(), moves.end(), [&](const WindowMove& m) {
            return !m.from.empty() && !m.to.empty() &&
                   2 * overlap(*area, m.from) > int64_t(area->width) * area->height;
        });
        if (move == moves.end()) continue;
        const auto to = placeIn(*area, move->from, move->to);
        if (to == std::pair{area->x, area->y}) continue;
        askToMove(c, root, window, moveResize, throughManager, to.first, to.second);
        asked.push_back({window, move->from, to});
    }
    xcb_flush(c);
    const int count = int(asked.size());
    // The window manager moves them in its own time; the picture stops only once they are off
    // (or there, where the old and the new place overlap).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!asked.empty() && std::chrono::steady_clock::now() < end) {
        std::erase_if(asked, [&](const Asked& entry) {
            const auto area = areaOf(c, root, entry.window);
            return !area || 2 * overlap(*area, entry.from) <= int64_t(area->width) * area->height ||
                   std::pair{area->x, area->y} == entry.to;
        });
        if (!asked.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return count;
}

} // namespace lumivane
