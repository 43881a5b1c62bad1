// The main of the roads a person walks through the windows: a private network (for a private
// Avahi daemon), a private Xvfb desktop with a window manager (openbox), so windows are really
// mapped and activated and keys go to the focused widget, and a QApplication on it.
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"
#include "ui/kit/QELAppIcon.h"

#include <QApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// True once a window manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool windowManagerReady(const char* display, std::chrono::seconds timeout) {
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

} // namespace

// Qt's X11 platform leaves one buffer of the D-Bus library behind when a window shows; libx265
// keeps a few frame-filter buffers past encoder close. Theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libx265.so\n";
}

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS(); // no desktop to list them
    lumivane::testkit::TempHome home;
    lumivane::testkit::XvfbServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no Xvfb server\n");
        return 1;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QProcess windowManager;
    windowManager.setProgram("openbox");
    windowManager.setArguments({"--sm-disable"});
    windowManager.start();
    if (!windowManager.waitForStarted(20000) ||
        !windowManagerReady(server.display().c_str(), std::chrono::seconds(30))) {
        std::fprintf(stderr, "openbox did not start (scripts/setup installs it)\n");
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setWindowIcon(lumivane::qelAppIcon()); // as the program does
        result = RUN_ALL_TESTS();
    }
    windowManager.kill();
    windowManager.waitForFinished(5000);
    return result;
}
