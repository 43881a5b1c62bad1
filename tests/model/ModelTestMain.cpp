// The main of the model's test binaries: as the shared one, but over a QGuiApplication on the
// offscreen platform, since the model listens to the application's activation and its windows.
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    lumivane::testkit::TempHome home;
    return RUN_ALL_TESTS();
}
