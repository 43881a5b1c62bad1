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
#include "testing/HeldDBusCalls.h"
#include "testing/PrivateBus.h"
#include "testing/XvfbServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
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

namespace {

// Takes every call and never answers, as a daemon that hangs.
} // namespace

// A stream's start asks logind and the screensaver on the main thread: neither holds it long when
// they hold their names and never answer. The program's own main-thread watch, on short timings,
// sees no stall.
TEST(PowerAssertions, SilentDaemonsHoldTheMainThreadBriefly) {
    testkit::PrivateBus system, session;
    ASSERT_FALSE(system.address().isEmpty());
    ASSERT_FALSE(session.address().isEmpty());
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8().constData(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8().constData(), 1);
    auto logind = QDBusConnection::connectToBus(system.address(), "silent-logind");
    auto screensaver = QDBusConnection::connectToBus(session.address(), "silent-screensaver");
    testkit::HeldDBusCalls silentLogind, silentScreensaver;
    ASSERT_TRUE(logind.registerVirtualObject("/org/freedesktop/login1", &silentLogind));
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(screensaver.registerVirtualObject("/org/freedesktop/ScreenSaver", &silentScreensaver));
    ASSERT_TRUE(screensaver.registerService("org.freedesktop.ScreenSaver"));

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
    logind.unregisterObject("/org/freedesktop/login1");
    screensaver.unregisterObject("/org/freedesktop/ScreenSaver");
    QDBusConnection::disconnectFromBus("silent-logind");
    QDBusConnection::disconnectFromBus("silent-screensaver");
}
