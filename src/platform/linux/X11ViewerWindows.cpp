#include "platform/linux/X11ViewerWindows.h"

#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XcbReply.h"

#include <xcb/xcb.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace lumivane {

namespace {

xcb_atom_t viewerAtom(xcb_connection_t* c, const char* name) {
    auto r = xcbReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

XcbReply<xcb_get_property_reply_t> viewerProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                                  xcb_atom_t type, uint32_t longs = 4096) {
    return xcbReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, longs), nullptr));
}

template <class T> std::vector<T> propertyValues(const xcb_get_property_reply_t* reply, uint8_t format) {
    if (!reply || reply->format != format) return {};
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply));
    return std::vector<T>(data, data + xcb_get_property_value_length(reply) / int(sizeof(T)));
}

std::string propertyText(const xcb_get_property_reply_t* reply, bool utf8) {
    if (!reply || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    // WM_NAME of type STRING is Latin-1.
    return (utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length)).toStdString();
}

std::string programOf(const std::filesystem::path& process) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(process / "exe", error).filename().string();
    if (!error) {
        static constexpr std::string_view kDeleted = " (deleted)";
        if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
            target.resize(target.size() - kDeleted.size());
        return target;
    }
    // Another user's process: its command name, which the kernel cuts to 15 bytes.
    std::ifstream in(process / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

X11ViewerWindows::X11ViewerWindows(std::string display, std::string procRoot)
    : display_(std::move(display)), procRoot_(std::move(procRoot)) {}

X11ViewerWindows::~X11ViewerWindows() {
    if (c_) xcb_disconnect(c_);
}

std::set<pid_t> X11ViewerWindows::running(const std::vector<std::string>& programs) {
    std::set<pid_t> found;
    if (programs.empty()) return found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(procRoot_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9)
            continue;
        const std::string program = programOf(it->path());
        if (program.empty()) continue;
        const bool listed = std::any_of(programs.begin(), programs.end(), [&](const std::string& wanted) {
            return wanted == program || (program.size() == 15 && wanted.rfind(program, 0) == 0);
        });
        if (listed) found.insert(pid_t(std::stol(name)));
    }
    return found;
}

bool X11ViewerWindows::connect() {
    if (c_ && !xcb_connection_has_error(c_)) return true;
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
    if (display_.empty() && !std::getenv("DISPLAY")) return false;
    c_ = connectXDisplay(display_);
    return !xcb_connection_has_error(c_);
}

std::optional<std::vector<std::string>> X11ViewerWindows::titles(const std::set<pid_t>& processes) {
    if (!connect()) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const xcb_atom_t clientList = viewerAtom(c_, "_NET_CLIENT_LIST"), wmPid = viewerAtom(c_, "_NET_WM_PID"),
                     netName = viewerAtom(c_, "_NET_WM_NAME"), utf8 = viewerAtom(c_, "UTF8_STRING"),
                     state = viewerAtom(c_, "_NET_WM_STATE"), hidden = viewerAtom(c_, "_NET_WM_STATE_HIDDEN");
    auto list = viewerProperty(c_, root, clientList, XCB_ATOM_WINDOW);
    if (!list || list->type != XCB_ATOM_WINDOW) return std::nullopt;
    std::vector<std::string> found;
    for (const xcb_window_t window : propertyValues<xcb_window_t>(list.get(), 32)) {
        const auto pid =
            propertyValues<uint32_t>(viewerProperty(c_, window, wmPid, XCB_ATOM_CARDINAL, 1).get(), 32);
        if (pid.empty() || !processes.count(pid_t(pid.front()))) continue;
        auto attributes =
            xcbReply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const auto states =
            propertyValues<xcb_atom_t>(viewerProperty(c_, window, state, XCB_ATOM_ATOM).get(), 32);
        if (std::find(states.begin(), states.end(), hidden) != states.end()) continue;
        std::string title = propertyText(viewerProperty(c_, window, netName, utf8).get(), true);
        if (title.empty())
            title = propertyText(viewerProperty(c_, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING).get(), false);
        if (!title.empty()) found.push_back(std::move(title));
    }
    return found;
}

} // namespace lumivane
