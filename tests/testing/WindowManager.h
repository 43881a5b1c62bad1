#pragma once
// A window manager (openbox) on a private X server, for tests whose windows must really be
// mapped, stacked and activated. Header-only: the binaries that use it link XCB themselves.
#include <QProcess>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace lumivane::testkit {

// True once a window manager has announced itself on the display's root window
// (_NET_SUPPORTING_WM_CHECK): windows mapped before that would go unmanaged.
inline bool windowManagerReady(const char* display, std::chrono::seconds timeout) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (!c || xcb_connection_has_error(c)) return false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (atom && !ready && std::chrono::steady_clock::now() < deadline) {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        ready = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::free(atom);
    xcb_disconnect(c);
    return ready;
}

// Starts openbox on the current DISPLAY (`display`) and waits until it manages windows.
inline bool startWindowManager(QProcess& process, const std::string& display) {
    process.setProgram("openbox");
    process.setArguments({"--sm-disable"});
    process.start();
    return process.waitForStarted(20000) && windowManagerReady(display.c_str(), std::chrono::seconds(30));
}

// Starts the trayer panel (an XEmbed tray) along the top of the screen, 28 px high; with
// `reserve`, it also takes its height off the screen's work area, as a desktop's panel does.
inline bool startTrayPanel(QProcess& process, bool reserve) {
    process.setProgram("trayer");
    process.setArguments({"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
                          "--SetDockType", "true", "--SetPartialStrut", reserve ? "true" : "false",
                          "--transparent", "false"});
    process.start();
    return process.waitForStarted(10000);
}

inline void stopWindowManager(QProcess& process) {
    process.kill();
    process.waitForFinished(5000);
}

} // namespace lumivane::testkit
