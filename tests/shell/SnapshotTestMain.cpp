// The main of the snapshot tests: a QApplication on the offscreen platform, prepared as the
// snapshot option prepares it, in a temporary HOME.
#include "shell/QELSnapshot.h"
#include "testing/TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lumivane::QELSnapshot::prepareApplication();
    lumivane::testkit::TempHome home;
    return RUN_ALL_TESTS();
}
