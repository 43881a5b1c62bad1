// The main of the shell's desktop tests: a QApplication on a private Xvfb server with a window
// manager (openbox), so windows are really mapped, stacked and activated.
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"

#include <QApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::TempHome home;
    lumivane::testkit::XvfbServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no Xvfb server\n");
        return 1;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcess windowManager;
    windowManager.setProgram("openbox");
    windowManager.setArguments({"--sm-disable"});
    windowManager.start();
    if (!windowManager.waitForStarted(20000)) {
        std::fprintf(stderr, "openbox did not start (scripts/setup installs it)\n");
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    windowManager.kill();
    windowManager.waitForFinished(5000);
    return result;
}
