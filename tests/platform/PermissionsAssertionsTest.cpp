// The permission answers asked of a real X server, their overrides, and the power assertions
// without any D-Bus to hold them.
#include "platform/Clock.h"
#include "platform/Permissions.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/DBusPowerAssertions.h"
#include "platform/linux/X11Permissions.h"
#include "platform/linux/XDisplayAccess.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "shell/QELMainThreadWatch.h"
#include "testing/EventLoop.h"
#include "testing/HeldDBusService.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace lumivane;
using Kind = Permissions::Kind;

TEST(Permissions, FollowWhatTheXServerAllows) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(320, 200));
    X11Permissions permissions;
    EXPECT_TRUE(permissions.granted(Kind::screenRecording, server.display()));
    EXPECT_TRUE(permissions.granted(Kind::accessibility, server.display())); // Xvfb offers XTEST
    EXPECT_TRUE(permissions.granted(Kind::inputMonitoring, server.display()));
    // A monitor's capture name: the area's display is asked; a malformed area is not readable.
    EXPECT_TRUE(permissions.granted(Kind::screenRecording, server.display() + "@160x100+160+100"));
    EXPECT_FALSE(permissions.granted(Kind::screenRecording, server.display() + "@160x100+"));

    server.stop();
    EXPECT_FALSE(permissions.granted(Kind::screenRecording, server.display()));
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(permissions.granted(Kind::accessibility));
}

// A server's extensions stay what they are while it runs: asked once for any number of questions,
// on the display named or on $DISPLAY. A server that ends is noticed, and the one after it is
// asked afresh.
TEST(Permissions, TheServersExtensionsAreAskedOnceWhileItRuns) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(320, 200));
    const std::string display = server.display();
    testkit::ScopedEnvironment environment("DISPLAY", display);
    int connections = 0;
    X11Permissions permissions([&](const std::string& name, int* screen) {
        ++connections;
        return connectXDisplay(name, screen);
    });
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(permissions.granted(Kind::accessibility));
        EXPECT_TRUE(permissions.granted(Kind::inputMonitoring, display));
    }
    EXPECT_EQ(connections, 1);

    server.stop();
    EXPECT_TRUE(testkit::spinUntil([&] { return !permissions.granted(Kind::accessibility); }));
    testkit::XvfbServer next;
    ASSERT_TRUE(next.start(320, 200));
    testkit::ScopedEnvironment nextEnvironment("DISPLAY", next.display());
    EXPECT_TRUE(permissions.granted(Kind::accessibility));
    EXPECT_TRUE(permissions.granted(Kind::inputMonitoring));
}

TEST(Permissions, AnOverrideWinsUntilCleared) {
    GrantedPermissions permissions;
    permissions.setOverride(Kind::screenRecording, false);
    EXPECT_FALSE(permissions.granted(Kind::screenRecording));
    EXPECT_TRUE(permissions.granted(Kind::accessibility));
    permissions.setOverride(Kind::screenRecording, std::nullopt);
    EXPECT_TRUE(permissions.granted(Kind::screenRecording));
}

TEST(PowerAssertions, WithoutABusTheActivityIsATokenAndOneLogLine) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Given back at the end: without it the next cases' programs make private folders in TMPDIR.
    testkit::ScopedEnvironment noRuntimeFolder("XDG_RUNTIME_DIR", std::nullopt);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivane-test-bus", 1);
    {
        DBusPowerAssertions assertions;
        auto a = assertions.beginActivity("Lumivane streaming active", true);
        auto b = assertions.beginActivity("Lumivane streaming active", false);
        EXPECT_NE(a, 0u);
        EXPECT_NE(a, b);
        PowerAssertions::Token id = 0;
        EXPECT_NE(assertions.declareUserActivity("Lumivane capture requested", id), 0);
        EXPECT_EQ(id, 0u);
        assertions.endActivity(a);
        assertions.endActivity(b);
    }
    size_t lines = 0;
    for (const auto& e : log->all())
        if (e.message.find("streaming does not hold off sleep") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1u);
    UnifiedLog::setShared(nullptr);
}

// A stream's start asks logind and the screensaver on the main thread, and they may hold their
// names and never answer: the start must not wait for them. Waiting for even one of them would hold
// the thread past the program's own main-thread watch, here on short timings.
TEST(PowerAssertionsOnBuses, SilentDaemonsDoNotHoldTheMainThread) {
    testkit::PrivateSystemAndSessionBuses buses;
    ASSERT_FALSE(buses.system().isEmpty());
    ASSERT_FALSE(buses.session().isEmpty());
    // logind and the screensaver, holding their names and never answering.
    testkit::HeldDBusService logind(buses.system(), "silent-logind", "/org/freedesktop/login1",
                                    {"org.freedesktop.login1"});
    ASSERT_TRUE(logind.registered()) << logind.failure();
    testkit::HeldDBusService screensaver(buses.session(), "silent-screensaver",
                                         "/org/freedesktop/ScreenSaver", {"org.freedesktop.ScreenSaver"});
    ASSERT_TRUE(screensaver.registered()) << screensaver.failure();

    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    MemoryUserDefaults defaults;
    // A stall is a main thread held past 0.5 s, which one question waited out would already pass.
    QELMainThreadWatch watch(Clock::system(), {0.05, 0.5, 10});
    watch.start(defaults);
    {
        DBusPowerAssertions assertions;
        PowerAssertions::Token wake = 0;
        const auto token = assertions.beginActivity("Lumivane streaming active", true);
        EXPECT_EQ(assertions.declareUserActivity("Lumivane capture requested", wake), 0);
        EXPECT_NE(wake, 0u);
        // Asked all the same: the questions reach the daemons once the main thread runs on.
        EXPECT_TRUE(
            testkit::spinUntil([&] { return logind.calls().held() == 1 && screensaver.calls().held() == 2; },
                               std::chrono::seconds(5)));
        assertions.endActivity(token);
    }
    testkit::spinFor(std::chrono::milliseconds(300));
    watch.stop();
    for (const auto& entry : log->all())
        EXPECT_EQ(entry.message.find("main thread stalled"), std::string::npos) << entry.message;
    UnifiedLog::setShared(nullptr);
}

namespace {
// The write end of a pipe stands for logind's inhibitor: it lasts while any copy of it is open.
struct InhibitorStandIn {
    int fds[2] = {-1, -1};
    InhibitorStandIn() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~InhibitorStandIn() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    // Handed out as logind's answer; this side keeps no copy of it.
    QVariant handOut() {
        QDBusUnixFileDescriptor given(fds[1]);
        ::close(std::exchange(fds[1], -1));
        return QVariant::fromValue(given);
    }
    bool released() const {
        pollfd readEnd{fds[0], POLLIN, 0};
        return ::poll(&readEnd, 1, 0) == 1 && (readEnd.revents & POLLHUP);
    }
};
} // namespace

// With daemons that answer, what they hand back is held while the activity lasts and given back
// when it ends, also when their answer comes only after the end: no inhibitor outlives it.
TEST(PowerAssertionsOnBuses, WhatTheDaemonsHandBackIsHeldWhileStreamingAndGivenBackAfter) {
    testkit::PrivateSystemAndSessionBuses buses;
    ASSERT_FALSE(buses.system().isEmpty());
    ASSERT_FALSE(buses.session().isEmpty());
    testkit::HeldDBusService logind(buses.system(), "logind", "/org/freedesktop/login1",
                                    {"org.freedesktop.login1"});
    ASSERT_TRUE(logind.registered()) << logind.failure();
    testkit::HeldDBusService screensaver(buses.session(), "screensaver", "/org/freedesktop/ScreenSaver",
                                         {"org.freedesktop.ScreenSaver"});
    ASSERT_TRUE(screensaver.registered()) << screensaver.failure();
    DBusPowerAssertions assertions;

    uint32_t cookie = 40;
    for (const bool answeredBeforeTheEnd : {true, false}) {
        SCOPED_TRACE(answeredBeforeTheEnd ? "answered while streaming" : "answered after the end");
        ++cookie;
        InhibitorStandIn inhibitor;
        const auto token = assertions.beginActivity("Lumivane streaming active", true);
        ASSERT_TRUE(
            testkit::spinUntil([&] { return logind.calls().held() == 1 && screensaver.calls().held() == 1; },
                               std::chrono::seconds(5)));
        const QStringList logindCalls = logind.calls().calls();
        EXPECT_EQ(logindCalls.back(), "Inhibit /org/freedesktop/login1");
        auto answer = [&] {
            ASSERT_TRUE(logind.calls().answerFirst("Inhibit", inhibitor.handOut()));
            ASSERT_TRUE(screensaver.calls().answerFirst("Inhibit", QVariant::fromValue(cookie)));
        };
        if (answeredBeforeTheEnd) {
            answer();
            // Both answers come while streaming and are held.
            ASSERT_TRUE(testkit::spinUntil(
                [&] {
                    const auto kept = assertions.kept(token);
                    return kept && kept->unanswered == 0;
                },
                std::chrono::seconds(5)));
            const auto kept = assertions.kept(token);
            EXPECT_TRUE(kept->inhibitor);
            EXPECT_EQ(kept->screenSaverCookie, cookie);
            EXPECT_FALSE(inhibitor.released());
            EXPECT_EQ(screensaver.calls().count("UnInhibit /org/freedesktop/ScreenSaver"), 0);
        } else {
            // Nothing has come by the end: what comes later is given back as it comes.
            const auto kept = assertions.kept(token);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->unanswered, 2);
            EXPECT_FALSE(kept->inhibitor);
        }
        assertions.endActivity(token);
        EXPECT_FALSE(assertions.kept(token));
        if (!answeredBeforeTheEnd) answer();
        std::vector<uint32_t> givenBack;
        EXPECT_TRUE(testkit::spinUntil(
            [&] {
                screensaver.calls().answer([&](const QDBusMessage& call) {
                    if (call.member() == "UnInhibit") givenBack.push_back(call.arguments().value(0).toUInt());
                    return call.createReply();
                });
                return inhibitor.released() && !givenBack.empty();
            },
            std::chrono::seconds(5)));
        EXPECT_EQ(givenBack, std::vector<uint32_t>{cookie});
    }
}
