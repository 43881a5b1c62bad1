// What this computer lets the program do, asked of real servers: an X display that is not set,
// a Wayland session without one, a server that refuses the connection for want of its cookie, an
// open Xvfb (readable, XTEST present), a sound server that is not there, comes later, or takes
// the connection and never answers, PipeWire running without its PulseAudio service, and GNOME's
// compositor services on a session bus, answering or not.
#include "platform/DBusAnswer.h"
#include "platform/linux/LinuxDesktopAccess.h"
#include "platform/linux/SoundServerCheck.h"
#include "platform/linux/XDisplayAccess.h"
#include "platform/linux/XvfbProcess.h"
#include "platform/wayland/MutterDesktopAccess.h"
#include "platform/wayland/MutterPermissions.h"
#include "testing/EventLoop.h"
#include "testing/Eventually.h"
#include "testing/HeldDBusService.h"
#include "testing/MissingPart.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateSoundServer.h"
#include "testing/ScopedEnvironment.h"
#include "testing/SilentSoundServer.h"
#include "testing/TempHome.h"
#include "testing/TiedProcess.h"
#include "testing/XvfbServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumivane {
namespace {

using R = DesktopAccessReport;

constexpr const char* kNoSoundServer = "unix:/nonexistent-lumivane/native";

TEST(LinuxDesktopAccess, WithoutAnXDisplay) {
    const struct {
        const char* name;
        std::optional<std::string> wayland;
        std::optional<std::string> sessionType;
        R::Display display;
    } cases[] = {
        {"nothing set", std::nullopt, std::nullopt, R::Display::noDisplay},
        {"Wayland socket", "wayland-0", std::nullopt, R::Display::waylandWithoutX},
        {"Wayland session type", std::nullopt, "wayland", R::Display::waylandWithoutX},
        {"an X11 session without DISPLAY", std::nullopt, "x11", R::Display::noDisplay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScopedEnvironment env{{"DISPLAY", std::nullopt},
                                       {"WAYLAND_DISPLAY", c.wayland},
                                       {"XDG_SESSION_TYPE", c.sessionType},
                                       {"PULSE_SERVER", kNoSoundServer}};
        const R report = LinuxDesktopAccess().check();
        EXPECT_EQ(report.display, c.display);
        EXPECT_EQ(report.input, R::Input::needsDisplay);
        EXPECT_EQ(report.sound, R::Sound::unreachable);
        EXPECT_TRUE(report.needsAttention());
    }
}

TEST(LinuxDesktopAccess, AnOpenXvfbIsReadableAndTakesInput) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(320, 240));
    testkit::ScopedEnvironment env{{"DISPLAY", server.display()}, {"PULSE_SERVER", kNoSoundServer}};
    const R report = LinuxDesktopAccess().check();
    EXPECT_EQ(report.display, R::Display::readable);
    EXPECT_EQ(report.input, R::Input::accepted);
    EXPECT_EQ(report.displayName, server.display());
    EXPECT_EQ(report.sound, R::Sound::unreachable);
    EXPECT_TRUE(report.needsAttention()) << "the sound server is a cause to mend";
}

TEST(LinuxDesktopAccess, AServerThatWantsACookieRefusesAClientWithoutIt) {
    XvfbProcess server(XvfbProcess::Access::cookie);
    ASSERT_TRUE(server.start(320, 240));
    // This process holds the cookie of its own servers: forget it, as another program would lack it.
    revokeXDisplayAccess(server.display());
    testkit::ScopedEnvironment env{{"DISPLAY", server.display()},
                                   {"XAUTHORITY", "/nonexistent-lumivane"},
                                   {"PULSE_SERVER", kNoSoundServer}};
    const R report = LinuxDesktopAccess().check();
    EXPECT_EQ(report.display, R::Display::refused);
    EXPECT_EQ(report.input, R::Input::needsDisplay);
}

// The sound server is asked off the main thread: a check gives the last answer at once and asks
// again, and a different answer is told to the observers, whose next check gives it.
TEST(LinuxDesktopAccess, ASoundServerThatComesIsToldAfterTheCheckThatAskedIt) {
    if (!testkit::PrivateSoundServer::installed()) SKIP_MISSING_PART() << "pulseaudio is not installed";
    testkit::PrivateSoundServer server;
    server.pointClientsHere(); // not started yet
    testkit::ScopedEnvironment env{{"DISPLAY", std::nullopt}};
    LinuxDesktopAccess access;
    int told = 0;
    const auto subscription = access.observeChanges([&] { ++told; });
    EXPECT_EQ(access.check().sound, R::Sound::unreachable) << "the first check waits for its answer";

    std::string reason;
    ASSERT_TRUE(server.start(reason)) << reason;
    EXPECT_EQ(access.check().sound, R::Sound::unreachable) << "the last answer, given at once";
    ASSERT_TRUE(testkit::spinUntil([&] { return told == 1; }));
    EXPECT_EQ(access.check().sound, R::Sound::reachable);
}

// A server that takes the connection and never answers holds the first check only briefly (less
// than the bound of its question, half a second) and gives unreachable; a later check gives the
// last answer at once while it asks again.
TEST(LinuxDesktopAccess, ASilentSoundServerHoldsNoCheckButTheFirst) {
    testkit::SilentSoundServer server;
    std::string reason;
    ASSERT_TRUE(server.listening(&reason)) << reason;
    testkit::ScopedEnvironment env{{"DISPLAY", std::nullopt}};
    LinuxDesktopAccess access;
    EXPECT_EQ(access.check().sound, R::Sound::unreachable);
    EXPECT_EQ(server.taken(), 1);
    EXPECT_EQ(access.check().sound, R::Sound::unreachable);
    // A later question reaches the silent server after the check that asked it has returned.
    EXPECT_TRUE(testkit::eventually([&] {
        EXPECT_EQ(access.check().sound, R::Sound::unreachable);
        return server.taken() >= 2 && server.holdsAClient();
    }));
}

// PipeWire's socket whose daemon no longer takes connections: its queue is full, and the question
// gives up on it within its bound instead of waiting for as long as the daemon lives, so later
// checks ask again.
TEST(LinuxDesktopAccess, APipeWireSocketThatNeverTakesTheConnectionHoldsNoQuestion) {
    testkit::TempDir runtime;
    testkit::ScopedEnvironment env{{"DISPLAY", std::nullopt},
                                   {"XDG_RUNTIME_DIR", runtime.path().string()},
                                   {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
                                   {"PIPEWIRE_REMOTE", std::nullopt},
                                   {"PULSE_SERVER", kNoSoundServer}};
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (runtime.path() / "pipewire-0").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued; // never accepted
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }

    auto asked = std::async(std::launch::async, [] { return SoundServerCheck::askNow(); });
    const bool answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // A question still waiting is let go by the socket's end.
    ::close(listener);
    for (int fd : queued)
        ::close(fd);
    EXPECT_TRUE(answered) << "the question waits at a socket that never takes it";
    EXPECT_EQ(asked.get(), R::Sound::unreachable);
}

// Where no PulseAudio server answers, PipeWire's own socket tells whether only its PulseAudio
// service is missing; a socket file its daemon left behind says nothing.
TEST(LinuxDesktopAccess, PipeWireWithoutItsPulseAudioServiceIsNamed) {
    if (QStandardPaths::findExecutable("pipewire").isEmpty()) SKIP_MISSING_PART() << "no pipewire here";
    testkit::TempDir runtime;
    testkit::ScopedEnvironment env{{"XDG_RUNTIME_DIR", runtime.path().string()},
                                   {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
                                   {"PIPEWIRE_REMOTE", std::nullopt},
                                   {"PULSE_SERVER", kNoSoundServer}};
    EXPECT_EQ(SoundServerCheck::askNow(), R::Sound::unreachable);

    testkit::TiedProcess pipeWire;
    ASSERT_TRUE(pipeWire.start(
        {"pipewire"}, {.environment = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-lumivane"}}}))
        << pipeWire.failure();
    EXPECT_TRUE(
        testkit::spinUntil([] { return SoundServerCheck::askNow() == R::Sound::pipeWireWithoutPulse; }));
    EXPECT_EQ(LinuxDesktopAccess().check().sound, R::Sound::pipeWireWithoutPulse);

    // Killed, it leaves its socket file.
    pipeWire.kill();
    ASSERT_TRUE(std::filesystem::exists(runtime.path() / "pipewire-0"));
    EXPECT_EQ(SoundServerCheck::askNow(), R::Sound::unreachable);
}

// GNOME's compositor offers its screen cast and remote desktop on the session bus; a session bus
// without them is a GNOME Wayland session the program cannot show or steer, and so is one where a
// process holds their names and never answers (a compositor that hangs): a row is green only for a
// service that answered, and one held but not answered yet is not known yet, which asks nothing of
// the person. The permissions read the same judgement.
TEST(MutterDesktopAccess, TheCompositorsServicesOnTheSessionBusAndWhetherTheyAnswer) {
    testkit::PrivateBus daemon;
    if (daemon.address().isEmpty()) SKIP_MISSING_PART() << "no dbus-daemon here";
    auto bus = QDBusConnection::connectToBus(daemon.address(), "lumivane-access-test");
    auto compositor = QDBusConnection::connectToBus(daemon.address(), "lumivane-access-compositor");
    ASSERT_TRUE(bus.isConnected() && compositor.isConnected());
    testkit::ScopedEnvironment env{{"WAYLAND_DISPLAY", "wayland-7"}};
    const auto answers = std::make_shared<MutterServiceAnswers>(bus);
    MutterDesktopAccess access(answers, nullptr);
    MutterPermissions permissions(answers);
    using Kind = Permissions::Kind;
    const auto granted = [&] {
        return std::pair{permissions.granted(Kind::screenRecording),
                         permissions.granted(Kind::accessibility)};
    };
    int told = 0;
    const auto watch = access.observeChanges([&] { ++told; });

    R report = access.check();
    EXPECT_EQ(report.display, R::Display::noScreenCast);
    EXPECT_EQ(report.input, R::Input::noRemoteDesktop);
    EXPECT_EQ(report.displayName, "wayland-7");
    EXPECT_TRUE(report.throughCompositor());
    EXPECT_TRUE(report.needsAttention());
    EXPECT_EQ(granted(), (std::pair{false, false}));

    {
        const QStringList names{"org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.RemoteDesktop"};
        testkit::HeldDBusService silent(daemon.address(), "lumivane-access-silent", "/org/gnome/Mutter",
                                        names, QDBusConnection::SubPath);
        ASSERT_TRUE(silent.registered()) << silent.failure();
        // Held and not answered yet: not known yet, and granted as a compositor that answers would.
        ASSERT_TRUE(testkit::spinUntil([&] {
            access.check();
            return silent.calls().held() == 2;
        }));
        report = access.check();
        EXPECT_EQ(report.display, R::Display::screenCastAsked);
        EXPECT_EQ(report.input, R::Input::remoteDesktopAsked);
        EXPECT_TRUE(report.throughCompositor());
        EXPECT_FALSE(report.needsAttention());
        EXPECT_TRUE(permissions.notKnownYet(Kind::screenRecording));
        EXPECT_TRUE(permissions.notKnownYet(Kind::accessibility));
        EXPECT_EQ(granted(), (std::pair{true, true}));
        // Left unanswered past the bound: on the bus, but no grant.
        ASSERT_TRUE(testkit::spinUntil([&] {
            report = access.check();
            return report.display == R::Display::screenCastSilent &&
                   report.input == R::Input::remoteDesktopSilent;
        }));
        EXPECT_TRUE(report.needsAttention());
        EXPECT_FALSE(permissions.notKnownYet(Kind::screenRecording));
        EXPECT_EQ(granted(), (std::pair{false, false}));
    }

    // A compositor that answers, if only to say it has no such object: each turns green once it did.
    ASSERT_TRUE(compositor.registerService("org.gnome.Mutter.ScreenCast"));
    EXPECT_TRUE(testkit::spinUntil([&] { return access.check().display == R::Display::screenCast; }));
    EXPECT_EQ(access.check().input, R::Input::noRemoteDesktop);
    ASSERT_TRUE(compositor.registerService("org.gnome.Mutter.RemoteDesktop"));
    EXPECT_TRUE(testkit::spinUntil([&] { return access.check().input == R::Input::remoteDesktop; }));
    EXPECT_FALSE(access.check().needsAttention());
    EXPECT_EQ(granted(), (std::pair{true, true}));
    EXPECT_GE(told, 2);

    QDBusConnection::disconnectFromBus("lumivane-access-compositor");
    QDBusConnection::disconnectFromBus("lumivane-access-test");
}

// Every time-out is no answer, whoever's clock ran out; any other error is the peer's answer. A
// compositor whose reply is a time-out of its own is silent, not answering.
TEST(MutterDesktopAccess, ATimeOutIsNoAnswerWhoeverSaysIt) {
    const struct {
        const char* error;
        DBusReply what;
    } cases[] = {{"org.freedesktop.DBus.Error.NoReply", DBusReply::unanswered},
                 {"org.freedesktop.DBus.Error.Timeout", DBusReply::unanswered},
                 {"org.freedesktop.DBus.Error.TimedOut", DBusReply::unanswered},
                 {"org.freedesktop.DBus.Error.ServiceUnknown", DBusReply::nobodyOwns},
                 {"org.freedesktop.DBus.Error.NameHasNoOwner", DBusReply::nobodyOwns},
                 {"org.freedesktop.DBus.Error.UnknownObject", DBusReply::answered},
                 {"org.freedesktop.DBus.Error.AccessDenied", DBusReply::answered}};
    const auto question = QDBusMessage::createMethodCall("org.example.Peer", "/", "org.example.Peer", "Ask");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.error);
        EXPECT_EQ(dbusReplyOf(question.createErrorReply(each.error, "-")), each.what);
    }
    EXPECT_EQ(dbusReplyOf(question.createReply()), DBusReply::answered);

    testkit::PrivateBus daemon;
    if (daemon.address().isEmpty()) SKIP_MISSING_PART() << "no dbus-daemon here";
    auto bus = QDBusConnection::connectToBus(daemon.address(), "lumivane-timeout-test");
    {
        testkit::HeldDBusService compositor(daemon.address(), "lumivane-timeout-compositor",
                                            "/org/gnome/Mutter", {"org.gnome.Mutter.ScreenCast"},
                                            QDBusConnection::SubPath);
        ASSERT_TRUE(compositor.registered()) << compositor.failure();
        MutterServiceAnswers answers(bus);
        using Service = MutterServiceAnswers::Service;
        using Reach = MutterServiceAnswers::Reach;
        ASSERT_TRUE(testkit::spinUntil([&] {
            answers.reach(Service::screenCast);
            return compositor.calls().held() >= 1;
        }));
        compositor.calls().answer([](const QDBusMessage& call) {
            return call.createErrorReply("org.freedesktop.DBus.Error.TimedOut", "the compositor gave up");
        });
        // Read well within the bound of the question asked again meanwhile.
        ASSERT_TRUE(
            testkit::spinUntil([&] { return answers.reach(Service::screenCast) != Reach::notKnownYet; }));
        EXPECT_EQ(answers.reach(Service::screenCast), Reach::silent);
    }
    QDBusConnection::disconnectFromBus("lumivane-timeout-test");
}

} // namespace
} // namespace lumivane
