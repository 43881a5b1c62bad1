// The permission answers asked of a real X server, their overrides, and the power assertions
// without any D-Bus to hold them.
#include "platform/Clock.h"
#include "platform/Permissions.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/DBusPowerAssertions.h"
#include "platform/linux/X11Permissions.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "shell/QELMainThreadWatch.h"
#include "testing/EventLoop.h"
#include "testing/HeldDBusService.h"
#include "testing/PrivateBus.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    ::unsetenv("XDG_RUNTIME_DIR");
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

// A stream's start asks logind and the screensaver on the main thread: neither holds it long when
// they hold their names and never answer. The program's own main-thread watch, on short timings,
// sees no stall.
TEST(PowerAssertions, SilentDaemonsHoldTheMainThreadBriefly) {
    testkit::PrivateSystemAndSessionBuses buses;
    ASSERT_FALSE(buses.system().isEmpty());
    ASSERT_FALSE(buses.session().isEmpty());
    // logind and the screensaver, holding their names and never answering.
    const testkit::HeldDBusService logind(buses.system(), "silent-logind", "/org/freedesktop/login1",
                                          {"org.freedesktop.login1"});
    ASSERT_TRUE(logind.registered()) << logind.failure();
    const testkit::HeldDBusService screensaver(buses.session(), "silent-screensaver",
                                               "/org/freedesktop/ScreenSaver",
                                               {"org.freedesktop.ScreenSaver"});
    ASSERT_TRUE(screensaver.registered()) << screensaver.failure();

    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    MemoryUserDefaults defaults;
    // A stall is a main thread held past 1.2 s: a start that asks three times must stay under it.
    QELMainThreadWatch watch(Clock::system(), {0.05, 1.2, 10});
    watch.start(defaults);
    {
        DBusPowerAssertions assertions;
        PowerAssertions::Token wake = 0;
        const auto token = assertions.beginActivity("Lumivane streaming active", true);
        assertions.declareUserActivity("Lumivane capture requested", wake);
        testkit::spinFor(std::chrono::milliseconds(300));
        assertions.endActivity(token);
    }
    testkit::spinFor(std::chrono::milliseconds(300));
    watch.stop();
    for (const auto& entry : log->all())
        EXPECT_EQ(entry.message.find("main thread stalled"), std::string::npos) << entry.message;
    UnifiedLog::setShared(nullptr);
}
