// The built program on a GNOME Wayland session whose compositor holds its names on the session bus
// and answers nothing: its start waits for no answer, so it answers on the bus itself, and its own
// main-thread watch sees no long stall.
#include "ProgramTestKit.h"
#include "ShellTestKit.h"

#include "testing/EventLoop.h"
#include "testing/HeldDBusService.h"
#include "testing/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// The longest stall the program's main-thread watch logged as ended, in seconds.
double longestStall(const std::string& log) {
    const std::regex ended(R"(main thread running again after ([0-9.]+) s)");
    double longest = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), ended); it != std::sregex_iterator(); ++it)
        longest = std::max(longest, std::stod((*it)[1].str()));
    return longest;
}

} // namespace

TEST(SilentCompositorProgramTest, TheProgramAnswersOnItsBusWhileTheCompositorIsSilent) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // Takes every call to the compositor's objects and never answers, as a compositor that hangs.
    HeldDBusService compositor(
        bus.address(), "silent-compositor", "/org/gnome/Mutter",
        {"org.gnome.Mutter.DisplayConfig", "org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.RemoteDesktop"},
        QDBusConnection::SubPath);
    ASSERT_TRUE(compositor.registered()) << compositor.failure();
    auto watcher = QDBusConnection::connectToBus(bus.address(), "test-watcher");

    // What makes the program choose GNOME's Wayland backends; Qt itself draws off screen.
    auto environment = environmentFor({});
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("WAYLAND_DISPLAY", "wayland-silent");
    environment.insert("XDG_SESSION_TYPE", "wayland");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    ASSERT_TRUE(startProgram(program, {}));
    // A question to the compositor that were waited for would hold the start for D-Bus's time-out
    // (25 s): the answer comes well before that, however slow the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(24);
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    };

    EXPECT_TRUE(spinUntil(
        [&] { return watcher.interface()->isServiceRegistered("io.lumivane.Sender").value(); }, left()))
        << programLog();
    QProcess ask;
    auto askEnvironment = QProcessEnvironment::systemEnvironment();
    askEnvironment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ask.setProcessEnvironment(askEnvironment);
    const auto seconds =
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(left()).count());
    ask.start("gdbus",
              {"call", "--session", "--timeout", QString::number(seconds), "--dest", "io.lumivane.Sender",
               "--object-path", "/io/lumivane/Sender", "--method", "io.lumivane.Sender1.ReadStatus"});
    ASSERT_TRUE(ask.waitForStarted(10000)) << "gdbus: " << ask.errorString().toStdString();
    ASSERT_TRUE(spinUntil([&] { return ask.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    EXPECT_EQ(ask.exitCode(), 0) << ask.readAllStandardError().toStdString() << "\nlog:\n" << programLog();
    EXPECT_FALSE(ask.readAllStandardOutput().isEmpty());
    // The compositor was asked at start and is still silent.
    EXPECT_GE(compositor.calls().held(), 1);
    EXPECT_LT(longestStall(programLog()), 10.0) << programLog();

    program.kill();
    program.waitForFinished(20000);
    QDBusConnection::disconnectFromBus("test-watcher");
}
