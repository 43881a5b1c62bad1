// The main of the roads a person walks through the windows: a private network (for a private
// Avahi daemon), a private Xvfb desktop with a window manager (openbox), so windows are really
// mapped and activated and keys go to the focused widget, and a QApplication on it.
#include "testing/PrivateDesktop.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"
#include "testing/WindowManager.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>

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
    if (!lumivane::testkit::startPrivateDesktop(server)) return 1;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QProcess windowManager;
    if (!lumivane::testkit::startWindowManager(windowManager, server.display())) {
        std::fprintf(stderr, "openbox did not start (scripts/setup installs it)\n");
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setWindowIcon(QIcon(LUMIVANE_ICON_SVG)); // as the program does
        result = RUN_ALL_TESTS();
    }
    lumivane::testkit::stopWindowManager(windowManager);
    return result;
}
