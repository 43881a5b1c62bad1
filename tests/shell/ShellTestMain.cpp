// The main of the shell's widget tests: a QApplication on the offscreen platform, with a private
// runtime folder in the test's temporary HOME for the single-instance socket.
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lumivane::testkit::TempHome home;
    const auto runtime = home.root() / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return RUN_ALL_TESTS();
}
