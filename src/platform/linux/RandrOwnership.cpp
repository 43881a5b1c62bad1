#include "platform/linux/RandrOwnership.h"

#include "platform/linux/XcbReply.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace lumivane {

namespace {

// The record is small; a property past this size is not ours to read.
constexpr uint32_t kOwnershipMaxLongs = 64 * 1024;

// What /proc says of a process: its state letter and its start time.
struct ProcessStat {
    char state = '?';
    uint64_t started = 0;
};

std::optional<ProcessStat> processStat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields follow its last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, field;
    if (!(fields >> state) || state.size() != 1) return std::nullopt;
    // Field 22 of the file is the 19th after the state.
    for (int i = 0; i < 19 && fields >> field; ++i) {
    }
    if (!fields) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(field.c_str(), &end, 10);
    if (!end || *end) return std::nullopt;
    return ProcessStat{state[0], value};
}

std::optional<uint64_t> ownershipNumber(const std::string& text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoull(text.c_str(), nullptr, 10);
}

const char* kindName(RandrOwnedItem::Kind kind) {
    switch (kind) {
    case RandrOwnedItem::Kind::output:
        return "output";
    case RandrOwnedItem::Kind::monitor:
        return "monitor";
    case RandrOwnedItem::Kind::screen:
        return "screen";
    }
    return "";
}

struct ServerGrab {
    explicit ServerGrab(xcb_connection_t* c) : c(c) { xcb_grab_server(c); }
    ~ServerGrab() {
        xcb_ungrab_server(c);
        xcb_flush(c);
    }
    xcb_connection_t* c;
};

} // namespace

RandrOwner RandrOwner::self() {
    return of(::getpid());
}

RandrOwner RandrOwner::of(pid_t pid) {
    const auto stat = processStat(pid);
    return {pid, stat ? stat->started : 0};
}

bool RandrOwner::alive() const {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    const auto now = processStat(pid);
    // A zombie has ended: only its parent has not yet read its exit.
    if (now && (now->state == 'Z' || now->state == 'X')) return false;
    if (started == 0) return true;
    return !now || now->started == started;
}

std::optional<RandrOwnedItem> RandrOwnership::parseLine(const std::string& line) {
    std::istringstream in(line);
    std::string pid, started, kind;
    if (!(in >> pid >> started >> kind)) return std::nullopt;
    const auto p = ownershipNumber(pid, 9);
    const auto s = ownershipNumber(started, 20);
    if (!p || !s || *p == 0) return std::nullopt;
    RandrOwnedItem item;
    item.owner = {pid_t(*p), *s};
    if (kind == "output")
        item.kind = RandrOwnedItem::Kind::output;
    else if (kind == "monitor")
        item.kind = RandrOwnedItem::Kind::monitor;
    else if (kind == "screen")
        item.kind = RandrOwnedItem::Kind::screen;
    else
        return std::nullopt;
    std::getline(in >> std::ws, item.value);
    if (item.value.empty()) return std::nullopt;
    return item;
}

std::string RandrOwnership::line(const RandrOwnedItem& item) {
    return std::to_string(item.owner.pid) + " " + std::to_string(item.owner.started) + " " +
           kindName(item.kind) + " " + item.value;
}

RandrOwnership::RandrOwnership(xcb_connection_t* c, uint32_t root) : c_(c), root_(root) {}

uint32_t RandrOwnership::atom() const {
    const std::string name = kProperty;
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

std::vector<RandrOwnedItem> RandrOwnership::items() const {
    std::vector<RandrOwnedItem> found;
    const uint32_t property = atom();
    if (!c_ || property == XCB_NONE) return found;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, property, XCB_ATOM_STRING, 0, kOwnershipMaxLongs), nullptr));
    if (!reply || reply->format != 8) return found;
    const std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           size_t(xcb_get_property_value_length(reply.get())));
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (auto item = parseLine(line)) found.push_back(std::move(*item));
    return found;
}

bool RandrOwnership::replace(const std::vector<RandrOwnedItem>& items) const {
    const uint32_t property = atom();
    if (!c_ || property == XCB_NONE) return false;
    std::string text;
    for (const auto& item : items)
        text += line(item) + "\n";
    xcb_void_cookie_t cookie =
        text.empty() ? xcb_delete_property_checked(c_, root_, property)
                     : xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, root_, property,
                                                   XCB_ATOM_STRING, 8, uint32_t(text.size()), text.data());
    xcb_generic_error_t* error = xcb_request_check(c_, cookie);
    std::free(error);
    return !error;
}

bool RandrOwnership::add(const RandrOwnedItem& item) const {
    ServerGrab grab(c_);
    auto all = items();
    for (const auto& known : all)
        if (known == item) return true;
    all.push_back(item);
    return replace(all);
}

bool RandrOwnership::remove(const RandrOwnedItem& item) const {
    ServerGrab grab(c_);
    auto all = items();
    std::erase(all, item);
    return replace(all);
}

} // namespace lumivane
