// The main of the shell's desktop tests: a QApplication on a private Xvfb server with a window
// manager (openbox), so windows are really mapped, stacked and activated.
#include "testing/PrivateDesktop.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"
#include "testing/WindowManager.h"

#include <QApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>

// Qt's X11 platform leaves one buffer of the D-Bus library behind when a window is shown.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS(); // no desktop to list them
    lumivane::testkit::TempHome home;
    lumivane::testkit::XvfbServer server;
    if (!lumivane::testkit::startPrivateDesktop(server)) return 1;
    QProcess windowManager;
    if (!lumivane::testkit::startWindowManager(windowManager, server.display())) {
        std::fprintf(stderr, "openbox did not start (scripts/setup installs it)\n");
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    lumivane::testkit::stopWindowManager(windowManager);
    return result;
}
