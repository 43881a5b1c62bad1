// The main of the tray tests: a QApplication on a private Xvfb server without a session bus, so
// the tray icon takes the XEmbed road that a test's own tray (or none) answers.
#include "platform/linux/LinuxBackends.h"
#include "testing/CaseIsolation.h"
#include "testing/PrivateDesktop.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Qt's X11 platform leaves one buffer of the D-Bus library behind when a window is shown.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    lumivane::installLinuxBackends();
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::isolateEachCase(true);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS(); // no desktop to list them
    lumivane::testkit::TempHome home;
    lumivane::testkit::useRuntimeFolderOf(home);
    lumivane::testkit::XvfbServer server;
    if (!lumivane::testkit::startPrivateDesktop(server)) return 1;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        result = RUN_ALL_TESTS();
    }
    return result;
}
