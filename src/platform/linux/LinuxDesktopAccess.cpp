#include "platform/linux/LinuxDesktopAccess.h"

#include "platform/linux/XAccessChecks.h"
#include "platform/linux/XDisplayAccess.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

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

} // namespace

DesktopAccessReport LinuxDesktopAccess::check() {
    Report report;
    checkDisplay(report);
    report.sound = sound_->answer();
    return report;
}

} // namespace lumivane
