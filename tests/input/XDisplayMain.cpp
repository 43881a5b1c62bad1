// The main of the input tests that need X: a private Xvfb server, and a QGuiApplication on it
// (the xcb platform), so this program has windows of its own beside other clients' windows.
#include "XDisplayMain.h"

#include "platform/linux/LinuxBackends.h"
#include "testing/CaseIsolation.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
std::string& display() {
    static std::string value;
    return value;
}
} // namespace

const std::string& lumivane::testkit::testDisplay() {
    return display();
}

int main(int argc, char** argv) {
    lumivane::installLinuxBackends();
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::isolateEachCase(false);
    lumivane::testkit::TempHome home;
    lumivane::testkit::useRuntimeFolderOf(home);
    lumivane::testkit::XvfbServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no Xvfb server could be started\n");
        return 1;
    }
    display() = server.display();
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // With a display and no session bus, libdbus would launch one through the X server for Qt's
    // desktop integration; these tests need none.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
