#include "SpareOutputDesktop.h"

#include "platform/linux/CvtMode.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrScreen.h"

#include <xcb/randr.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivane::testkit {

namespace {

template <class T> std::unique_ptr<T, decltype(&std::free)> owned(T* r) {
    return {r, &std::free};
}

constexpr const char* kOwnPrefix = "lumivane:";

} // namespace

std::string screenResources(const std::string& display) {
    RandrScreen screen(display);
    auto* c = screen.connection();
    // As the server holds them, without probing outputs: the dummy driver marks an output it once
    // drove as connected for good, and a probe would then list its built-in modes there.
    auto res = owned(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screen.root()), nullptr));
    if (!res) return "no resources";
    std::ostringstream out;
    const auto size = screen.size();
    out << "screen " << (size ? size->width : 0) << "x" << (size ? size->height : 0) << "\n";
    const auto* modes = xcb_randr_get_screen_resources_current_modes(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(res.get()); ++i)
        out << "mode " << modes[i].id << " " << modes[i].width << "x" << modes[i].height << "\n";
    const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res.get()); ++i) {
        auto info = owned(xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], 0), nullptr));
        out << "crtc " << crtcs[i];
        if (info)
            out << " " << info->mode << " " << info->x << "," << info->y << " " << info->width << "x"
                << info->height;
        out << "\n";
    }
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(res.get()); ++i) {
        auto info =
            owned(xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, outputs[i], 0), nullptr));
        out << "output " << outputs[i];
        if (info) {
            out << " crtc " << info->crtc << " modes";
            const auto* ids = xcb_randr_get_output_info_modes(info.get());
            for (int m = 0; m < xcb_randr_get_output_info_modes_length(info.get()); ++m)
                out << " " << ids[m];
        }
        out << "\n";
    }
    return out.str();
}

std::vector<std::string> ownModes(const std::string& display) {
    RandrScreen screen(display);
    return RandrOutputs(screen).modeNamesStarting(kOwnPrefix);
}

std::vector<std::string> ownMonitors(const std::string& display) {
    std::vector<std::string> found;
    for (const auto& m : RandrScreen(display).monitors())
        if (m.name.rfind(kOwnPrefix, 0) == 0) found.push_back(m.name);
    return found;
}

std::pair<int, int> screenSize(const std::string& display) {
    const auto size = RandrScreen(display).size();
    return size ? std::pair{size->width, size->height} : std::pair{0, 0};
}

std::vector<ScreenRect> shownAreas(const std::string& display) {
    RandrScreen screen(display);
    auto* c = screen.connection();
    std::vector<ScreenRect> areas;
    auto res = owned(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screen.root()), nullptr));
    if (!res) return areas;
    const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res.get()); ++i) {
        auto info = owned(xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], 0), nullptr));
        if (info && info->mode != XCB_NONE) areas.push_back({info->x, info->y, info->width, info->height});
    }
    return areas;
}

std::pair<int, int> movePointer(const std::string& display, int x, int y) {
    RandrScreen screen(display);
    auto* c = screen.connection();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen.root(), int16_t(x), int16_t(y), 0);
    auto at = owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, screen.root()), nullptr));
    return at ? std::pair{int(at->root_x), int(at->root_y)} : std::pair{-1, -1};
}

namespace {

void growWithRecord(const RandrScreen& screen, const RandrOwner& owner, int grownWidth) {
    const auto size = screen.size();
    RandrOwnership(screen.connection(), screen.root())
        .add({owner, RandrOwnedItem::Kind::screen,
              std::to_string(size->width) + " " + std::to_string(size->height) + " " +
                  std::to_string(size->mmWidth) + " " + std::to_string(size->mmHeight)});
    screen.setSize({grownWidth, std::max(size->height, 1080), size->mmWidth * 4, size->mmHeight * 2});
}

} // namespace

void leaveOutput(const std::string& display, const RandrOwner& owner, int grownWidth) {
    RandrScreen screen(display);
    growWithRecord(screen, owner, grownWidth);
    const RandrOutputs outputs(screen);
    const auto spare = outputs.spares().front();
    const std::string name = std::string(kOwnPrefix) + std::to_string(owner.pid) + ":1:1920x1080:1";
    RandrOwnership(screen.connection(), screen.root())
        .add({owner, RandrOwnedItem::Kind::output, spare.name + " " + name});
    std::string failed;
    const uint32_t mode = outputs.createMode(name, *cvtReducedBlanking(1920, 1080, 60), failed);
    outputs.addOutputMode(spare.output, mode);
    outputs.showOn(spare.crtc, spare.output, mode, shownAreas(display).front().width, 0);
}

void leaveMonitor(const std::string& display, const RandrOwner& owner, int grownWidth) {
    RandrScreen screen(display);
    growWithRecord(screen, owner, grownWidth);
    const std::string name = std::string(kOwnPrefix) + std::to_string(owner.pid) + ":1:Lumivane";
    RandrOwnership(screen.connection(), screen.root()).add({owner, RandrOwnedItem::Kind::monitor, name});
    const auto size = screen.size();
    screen.setMonitor(name, {shownAreas(display).front().width, 0, 1920, 1080}, *size);
}

pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace lumivane::testkit
