#include "platform/linux/LinuxDesktopAccess.h"

#include "platform/linux/XAccessChecks.h"
#include "platform/linux/XDisplayAccess.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumivane {

namespace {

using Report = DesktopAccessReport;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct XConnection {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    XConnection() { c = connectXDisplay({}, &screen); }
    ~XConnection() {
        if (c) xcb_disconnect(c);
    }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

void checkDisplay(Report& report) {
    report.displayName = environment("DISPLAY");
    if (report.displayName.empty()) {
        const bool wayland =
            !environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland";
        report.display = wayland ? Report::Display::waylandWithoutX : Report::Display::noDisplay;
        report.input = Report::Input::needsDisplay;
        return;
    }
    XConnection x;
    if (!x.ok()) {
        report.display = Report::Display::refused;
        report.input = Report::Input::needsDisplay;
        return;
    }
    report.display =
        XAccessChecks::canReadPixel(x.c, x.screen) ? Report::Display::readable : Report::Display::unreadable;
    report.input = XAccessChecks::hasXTest(x.c) ? Report::Input::accepted : Report::Input::xtestMissing;
}

// A connection to the default server, never starting one; a server that does not answer within
// the bound counts as unreachable.
bool soundServerAnswers() {
    constexpr auto kBound = std::chrono::milliseconds(500);
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), &pa_mainloop_free);
    if (!loop) return false;
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Lumivane"), &pa_context_unref);
    if (!context) return false;
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    bool ready = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY) {
            ready = true;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) break;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (pa_mainloop_prepare(loop.get(), static_cast<int>(std::max<int64_t>(left.count(), 0))) < 0 ||
            pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
            break;
    }
    pa_context_disconnect(context.get());
    return ready;
}

// PipeWire's own socket, where its clients find it: $PIPEWIRE_REMOTE (a bare name, or a path)
// in $PIPEWIRE_RUNTIME_DIR, else $XDG_RUNTIME_DIR, "pipewire-0" by default. A socket file its
// daemon left behind takes no connection.
bool pipeWireAnswers() {
    std::string name = environment("PIPEWIRE_REMOTE");
    if (name.empty()) name = "pipewire-0";
    std::string path = name;
    if (name.front() != '/') {
        std::string dir = environment("PIPEWIRE_RUNTIME_DIR");
        if (dir.empty()) dir = environment("XDG_RUNTIME_DIR");
        if (dir.empty()) return false;
        path = dir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

} // namespace

DesktopAccessReport::Sound LinuxDesktopAccess::checkSound() {
    if (soundServerAnswers()) return Report::Sound::reachable;
    return pipeWireAnswers() ? Report::Sound::pipeWireWithoutPulse : Report::Sound::unreachable;
}

DesktopAccessReport LinuxDesktopAccess::check() {
    Report report;
    checkDisplay(report);
    report.sound = checkSound();
    return report;
}

} // namespace lumivane
