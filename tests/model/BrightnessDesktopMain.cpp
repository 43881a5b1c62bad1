// The main of the brightness-key tests on a desktop: a private Xvfb whose screen can grow by RandR
// monitors, and an application on it (the xcb platform), whose connection takes the keys.
#include "GrowableDesktop.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::TempHome home;
    lumivane::testkit::GrowableDesktop desktop;
    if (!desktop.start(1280, 800)) {
        std::fprintf(stderr, "no growable Xvfb server could be started\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(desktop.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
