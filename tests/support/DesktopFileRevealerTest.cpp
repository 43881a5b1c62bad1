// Showing a saved report waits for no file manager: the file manager on a bus of the test's own
// holds every question until the test lets it answer, and a stand-in xdg-open on PATH notes the
// folder it is asked to open.
#include "support/QELReportDestination.h"

#include "testing/EventLoop.h"
#include "testing/HeldDBusCalls.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempHome.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace lumivane {
namespace {

struct RevealCase {
    const char* name;
    bool shown;        // what the file manager answers
    bool folderOpened; // whether xdg-open is left to open the folder then
};

void PrintTo(const RevealCase& reveal, std::ostream* out) {
    *out << reveal.name;
}

class DesktopFileRevealerTest : public ::testing::TestWithParam<RevealCase> {};

// The session bus is the test's own: Qt connects to it once per process (its own process each).
TEST_P(DesktopFileRevealerTest, TheFileManagerIsAskedWithoutWaiting) {
    testkit::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    testkit::TempDir tools;
    const auto opened = tools.path() / "opened";
    std::ofstream(tools.path() / "xdg-open") << "#!/bin/sh\necho \"$1\" > '" << opened.string() << "'\n";
    std::filesystem::permissions(tools.path() / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const testkit::ScopedEnvironment toolsFirst("PATH", tools.path().string() + ":" + path);

    auto fileManager = QDBusConnection::connectToBus(bus.address(), "file-manager");
    ASSERT_TRUE(fileManager.registerService("org.freedesktop.FileManager1"));
    // org.freedesktop.FileManager1, answering on a thread of its own only when told.
    testkit::HeldDBusCalls held("ShowItems");
    QThread thread;
    held.moveToThread(&thread);
    thread.start();
    ASSERT_TRUE(fileManager.registerVirtualObject("/org/freedesktop/FileManager1", &held));

    testkit::TempDir reports;
    DesktopFileRevealer().reveal(reports.path() / "report.txt");
    // Returned with the question still held: the file manager answers only now.
    EXPECT_TRUE(testkit::spinUntil([&] { return held.held() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(opened)) << "the question was given up on";
    held.answer([shown = GetParam().shown](const QDBusMessage& call) {
        return shown ? call.createReply() : call.createErrorReply("org.freedesktop.DBus.Error.Failed", "no");
    });
    if (GetParam().folderOpened) {
        EXPECT_TRUE(testkit::spinUntil([&] { return std::filesystem::exists(opened); }));
        std::string folder;
        std::getline(std::ifstream(opened), folder);
        EXPECT_EQ(folder, reports.path().string());
    } else {
        testkit::spinFor(std::chrono::milliseconds(500));
        EXPECT_FALSE(std::filesystem::exists(opened));
    }

    fileManager.unregisterObject("/org/freedesktop/FileManager1");
    thread.quit();
    thread.wait();
    QDBusConnection::disconnectFromBus("file-manager");
}

INSTANTIATE_TEST_SUITE_P(Answers, DesktopFileRevealerTest,
                         ::testing::Values(RevealCase{"shown", true, false},
                                           RevealCase{"refused", false, true}),
                         [](const auto& reveal) { return std::string(reveal.param.name); });

} // namespace
} // namespace lumivane
