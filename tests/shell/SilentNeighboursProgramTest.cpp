// The built program beside other processes that hold their names on a bus and answer nothing: a
// GNOME compositor, a tray host, an Avahi daemon. Its start waits for none of them, so it answers
// on the session bus itself, and its own main-thread watch sees no long stall.
#include "../service/AvahiSandbox.h"
#include "ProgramTestKit.h"
#include "ReceiverAdvertiser.h"
#include "ShellTestKit.h"

#include "testing/EventLoop.h"
#include "testing/HeldDBusService.h"
#include "testing/MissingPart.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateNetwork.h"
#include "testing/XvfbServer.h"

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

// Starts the program in `environment`, on the session bus at `busAddress`, and expects it to
// answer there before a question waited for would have been given up (D-Bus's 25 s), however slow
// the machine. The program is ended when `program` goes.
void expectAnswersOnTheBus(QProcess& program, QProcessEnvironment environment, const QString& busAddress) {
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    ASSERT_TRUE(startProgram(program, {}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(24);
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    };

    auto watcher = QDBusConnection::connectToBus(busAddress, "test-watcher");
    EXPECT_TRUE(spinUntil(
        [&] { return watcher.interface()->isServiceRegistered("io.lumivane.Sender").value(); }, left()))
        << programLog();
    QDBusConnection::disconnectFromBus("test-watcher");
    QProcess ask;
    auto askEnvironment = QProcessEnvironment::systemEnvironment();
    askEnvironment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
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
    EXPECT_LT(longestStall(programLog()), 10.0) << programLog();
}

// What the program's intents name as receivers in sight, as `gdbus call` prints it.
std::string receiversInSight(const QString& busAddress) {
    QProcess ask;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    ask.setProcessEnvironment(environment);
    ask.start("gdbus",
              {"call", "--session", "--timeout", "20", "--dest", "io.lumivane.Sender", "--object-path",
               "/io/lumivane/Sender", "--method", "io.lumivane.Sender1.SuggestedEntities"});
    if (!ask.waitForStarted(10000) || !spinUntil([&] { return ask.state() == QProcess::NotRunning; }))
        return {};
    return ask.readAllStandardOutput().toStdString();
}

struct EndedProgram {
    QProcess process;
    ~EndedProgram() {
        process.kill();
        process.waitForFinished(20000);
    }
};

} // namespace

TEST(SilentNeighboursProgramTest, TheProgramAnswersOnItsBusWhileTheCompositorIsSilent) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // Takes every call to the compositor's objects and never answers, as a compositor that hangs.
    HeldDBusService compositor(
        bus.address(), "silent-compositor", "/org/gnome/Mutter",
        {"org.gnome.Mutter.DisplayConfig", "org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.RemoteDesktop"},
        QDBusConnection::SubPath);
    ASSERT_TRUE(compositor.registered()) << compositor.failure();

    // What makes the program choose GNOME's Wayland backends; Qt itself draws off screen.
    auto environment = environmentFor({});
    environment.insert("WAYLAND_DISPLAY", "wayland-silent");
    environment.insert("XDG_SESSION_TYPE", "wayland");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    EndedProgram program;
    expectAnswersOnTheBus(program.process, environment, bus.address());
    // The compositor was asked at start and is still silent.
    EXPECT_GE(compositor.calls().held(), 1);
}

// A panel that hangs: the StatusNotifierItem watcher holds its name and answers nothing. The
// program starts as on a desktop without a tray, its window showing the menu.
TEST(SilentNeighboursProgramTest, TheProgramAnswersOnItsBusAndShowsItsWindowWhileTheTrayHostIsSilent) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    HeldDBusService tray(bus.address(), "silent-tray-host", "/StatusNotifierWatcher",
                         {"org.kde.StatusNotifierWatcher"});
    ASSERT_TRUE(tray.registered()) << tray.failure();
    XvfbServer server;
    ASSERT_TRUE(server.start());

    EndedProgram program;
    expectAnswersOnTheBus(program.process, environmentFor(server.display()), bus.address());
    EXPECT_TRUE(spinUntil([] {
        return programLog().find("[qel] no tray host: showing the main window at start") != std::string::npos;
    })) << programLog();
    // Its own question went to the watcher; Qt's, which waits for the watcher's whole description
    // first, never did.
    EXPECT_GE(tray.calls().count("Get /StatusNotifierWatcher"), 1)
        << tray.calls().calls().join(", ").toStdString();
    EXPECT_EQ(tray.calls().count("Introspect /StatusNotifierWatcher"), 0);
}

// An Avahi daemon that was stopped (SIGSTOP) keeps its name on the system bus and answers nothing.
TEST(SilentNeighboursProgramTest, TheProgramAnswersOnItsBusWhileAvahiIsStopped) {
    if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
    servicetest::AvahiSandbox avahi; // the program's system bus is the sandbox's
    std::string reason;
    if (!avahi.start(reason)) SKIP_MISSING_PART() << "no Avahi daemon here: " << reason;
    ASSERT_TRUE(avahi.stopDaemon());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    XvfbServer server;
    ASSERT_TRUE(server.start());

    EndedProgram program;
    expectAnswersOnTheBus(program.process, environmentFor(server.display()), bus.address());
    EXPECT_TRUE(avahi.continueDaemon());
}

// An Avahi daemon stopped before the program starts, past the time its calls are given up on, then
// continued with a receiver advertised: the program runs on and has the receiver in sight, also
// once the search that was given up on would have started over.
TEST(SilentNeighboursProgramTest, TheProgramListsTheReceiverOnceAStoppedAvahiGoesOn) {
    if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
    servicetest::AvahiSandbox avahi;
    std::string reason;
    if (!avahi.start(reason)) SKIP_MISSING_PART() << "no Avahi daemon here: " << reason;
    testreceiver::ReceiverAdvertiser advertiser;
    testreceiver::TestReceiverOptions options;
    options.deviceName = "Den iMac";
    std::string error;
    ASSERT_TRUE(advertiser.start(options.deviceName, 54321,
                                 testreceiver::advertisedTXT(options, "00112233445566778899aabbccddeeff"),
                                 &error))
        << error;
    ASSERT_TRUE(advertiser.waitEstablished(std::chrono::seconds(20)));
    ASSERT_TRUE(avahi.stopDaemon());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    XvfbServer server;
    ASSERT_TRUE(server.start());

    EndedProgram program;
    expectAnswersOnTheBus(program.process, environmentFor(server.display()), bus.address());
    ASSERT_TRUE(
        spinUntil([] { return programLog().find("the Avahi daemon does not answer") != std::string::npos; },
                  std::chrono::seconds(60)))
        << programLog();
    ASSERT_TRUE(avahi.continueDaemon());
    const auto inSight = [&] {
        return receiversInSight(bus.address()).find("Den iMac") != std::string::npos;
    };
    EXPECT_TRUE(spinUntil(inSight, std::chrono::seconds(60))) << programLog();
    spinFor(std::chrono::seconds(10));
    EXPECT_EQ(program.process.state(), QProcess::Running) << programLog();
    EXPECT_TRUE(inSight()) << programLog();
}
