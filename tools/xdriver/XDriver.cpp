#include "XDriver.h"

#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace lumivane::xdriver {

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

unsigned namedKeysym(const std::string& name) {
    static const std::map<std::string, unsigned> names{
        {"ctrl", 0xffe3},   {"shift", 0xffe1},  {"alt", 0xffe9}, {"super", 0xffeb},
        {"Return", 0xff0d}, {"Escape", 0xff1b}, {"Tab", 0xff09}, {"BackSpace", 0xff08},
        {"space", 0x20},    {"Down", 0xff54},   {"Up", 0xff52},  {"comma", 0x2c},
    };
    if (auto it = names.find(name); it != names.end()) return it->second;
    if (name.size() == 1) return static_cast<unsigned char>(name[0]);
    return 0;
}

} // namespace

XDriver::XDriver(const std::string& display) : c_(connectXDisplay(display)) {
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    symbols_ = xcb_key_symbols_alloc(c_);
}

XDriver::~XDriver() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    if (c_) xcb_disconnect(c_);
}

bool XDriver::connected() const {
    return c_ && !xcb_connection_has_error(c_) && symbols_;
}

void XDriver::sync() {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

void XDriver::fake(int type, unsigned detail, int x, int y) {
    xcb_test_fake_input(c_, uint8_t(type), uint8_t(detail), XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y),
                        0);
    sync();
}

void XDriver::click(int x, int y, int button) {
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    // Toolkits take a press right after a move better once the move has been seen.
    pause(60);
    fake(XCB_BUTTON_PRESS, unsigned(button));
    pause(30);
    fake(XCB_BUTTON_RELEASE, unsigned(button));
}

unsigned XDriver::keycode(unsigned keysym) {
    if (!keysym) return 0;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols_, keysym),
                                                               &std::free);
    return codes && codes.get()[0] != XCB_NO_SYMBOL ? codes.get()[0] : 0;
}

bool XDriver::key(const std::string& combo) {
    std::vector<unsigned> keys;
    size_t start = 0;
    while (start <= combo.size()) {
        size_t plus = combo.find('+', start);
        // A lone "+" at the end is the plus key itself.
        if (plus == start && plus + 1 == combo.size()) plus = std::string::npos;
        const std::string part =
            combo.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        const unsigned code = keycode(namedKeysym(part));
        if (!code) return false;
        keys.push_back(code);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    for (unsigned code : keys)
        fake(XCB_KEY_PRESS, code);
    pause(20);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        fake(XCB_KEY_RELEASE, *it);
    pause(20);
    return true;
}

bool XDriver::type(const std::string& text) {
    for (char ch : text) {
        const std::string one(1, ch);
        if (!key(ch == ' ' ? std::string("space") : one)) return false;
    }
    return true;
}

void XDriver::eachWindow(const std::function<bool(unsigned id, const std::string& instance,
                                                  const std::string& klass, const Area&)>& visit) {
    std::vector<xcb_window_t> pending{xcb_window_t(root_)};
    while (!pending.empty()) {
        const xcb_window_t w = pending.back();
        pending.pop_back();
        auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            pending.push_back(children[i]);
        if (w == root_) continue;
        auto cls = reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
        if (!cls || xcb_get_property_value_length(cls.get()) <= 0) continue;
        const char* value = static_cast<const char*>(xcb_get_property_value(cls.get()));
        const std::string both(value, size_t(xcb_get_property_value_length(cls.get())));
        const size_t split = both.find('\0');
        const std::string instance = both.substr(0, split);
        const std::string klass =
            split == std::string::npos ? std::string() : std::string(both.c_str() + split + 1);
        auto attributes =
            reply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto geometry = reply(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
        auto place = reply(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
        if (!geometry || !place) continue;
        if (visit(w, instance, klass, Area{place->dst_x, place->dst_y, geometry->width, geometry->height}))
            return;
    }
}

std::optional<Area> XDriver::window(const std::string& name) {
    std::optional<Area> found;
    eachWindow([&](unsigned, const std::string& instance, const std::string& klass, const Area& area) {
        if (instance != name && klass != name) return false;
        found = area;
        return true;
    });
    return found;
}

std::string XDriver::windows() {
    std::string out;
    eachWindow([&](unsigned id, const std::string& instance, const std::string& klass, const Area& a) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x ", id);
        out += hex + instance + " " + klass + " " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
               std::to_string(a.width) + " " + std::to_string(a.height) + "\n";
        return false;
    });
    return out;
}

bool XDriver::focusWindowAt(int x, int y) {
    xcb_window_t target = XCB_NONE;
    int64_t smallest = 0;
    eachWindow([&](unsigned id, const std::string&, const std::string&, const Area& area) {
        const int64_t size = int64_t(area.width) * area.height;
        const bool inside = x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
        if (inside && (target == XCB_NONE || size < smallest)) {
            target = id;
            smallest = size;
        }
        return false;
    });
    if (target == XCB_NONE) return false;
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
    sync();
    return true;
}

bool XDriver::hasFocus(const std::string& name) {
    const unsigned focused = focus();
    bool found = false;
    eachWindow([&](unsigned id, const std::string& instance, const std::string& klass, const Area&) {
        found = id == focused && (instance == name || klass == name);
        return found;
    });
    return found;
}

unsigned XDriver::focus() {
    auto r = reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return r ? r->focus : 0;
}

void XDriver::paint(const Area& area, double seconds) {
    const xcb_window_t window = xcb_generate_id(c_);
    uint32_t values[] = {0x202020, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, int16_t(area.x), int16_t(area.y),
                      uint16_t(area.width), uint16_t(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, window);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (uint32_t frame = 0; std::chrono::steady_clock::now() < end; ++frame) {
        // A slowly turning colour, so each frame differs from the one before.
        const uint32_t colour = ((frame * 7) & 0xff) << 16 | ((frame * 3) & 0xff) << 8 | ((frame * 5) & 0xff);
        xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c_, 0, window, 0, 0, 0, 0);
        sync();
        pause(16);
    }
    xcb_destroy_window(c_, window);
    sync();
}

bool XDriver::trayReady() {
    static const char name[] = "_NET_SYSTEM_TRAY_S0";
    auto atom = reply(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr));
    if (!atom) return false;
    auto owner = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom->atom), nullptr));
    return owner && owner->owner != XCB_NONE;
}

bool XDriver::crossAndClick(int fromX, int fromY, const Area& target, double seconds, int& reachedX,
                            int& reachedY) {
    const xcb_window_t window = xcb_generate_id(c_);
    const uint32_t values[] = {0x3060c0, 1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
    const int width = std::min(400, target.width / 2), height = std::min(300, target.height / 2);
    const int left = target.x + (target.width - width) / 2, top = target.y + (target.height - height) / 2;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, int16_t(left), int16_t(top), uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, window);
    xcb_flush(c_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Waits for an event of the window (its first exposure, then the press).
    const auto waitFor = [&](uint8_t type) {
        while (std::chrono::steady_clock::now() < end) {
            auto event = reply(xcb_poll_for_event(c_));
            if (!event) {
                if (xcb_connection_has_error(c_)) return false;
                pause(10);
                continue;
            }
            if ((event->response_type & 0x7f) == type) return true;
        }
        return false;
    };
    if (!waitFor(XCB_EXPOSE)) return false;
    const int toX = left + width / 2, toY = top + height / 2;
    constexpr int kSteps = 24;
    for (int i = 1; i <= kSteps; ++i) {
        fake(XCB_MOTION_NOTIFY, 0, fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
        pause(10);
    }
    auto at = reply(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
    reachedX = at ? at->root_x : -1;
    reachedY = at ? at->root_y : -1;
    if (reachedX != toX || reachedY != toY) return false;
    fake(XCB_BUTTON_PRESS, 1);
    pause(30);
    fake(XCB_BUTTON_RELEASE, 1);
    const bool pressed = waitFor(XCB_BUTTON_PRESS);
    xcb_destroy_window(c_, window);
    sync();
    return pressed;
}

} // namespace lumivane::xdriver
