// The main of the StatusNotifierItem tray test: a private session bus (dbus-daemon) and a
// QApplication on a private Xvfb server, so the tray icon takes the D-Bus road a test's own
// watcher answers.
#include "platform/linux/LinuxBackends.h"
#include "testing/CaseIsolation.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    lumivane::installLinuxBackends();
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::isolateEachCase(true);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    lumivane::testkit::TempHome home;
    lumivane::testkit::useRuntimeFolderOf(home);
    lumivane::testkit::XvfbServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no Xvfb server\n");
        return 1;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    lumivane::testkit::PrivateBus bus;
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
