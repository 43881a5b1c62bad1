// The program's portal client against the real xdg-desktop-portal (its wlroots backend on a
// headless sway): the session is told apart, the requests reach the dialog, and a person who
// closes it ends the capture with that reason. (Sharing itself is tested against the test portal over mutter:
// PortalMirrorTest.)
#include "InstalledBackendsGuard.h"
#include "PortalDesktop.h"

#include "platform/CaptureRefusal.h"
#include "platform/UserDefaults.h"
#include "platform/VideoFrame.h"
#include "platform/wayland/PortalDisplaySystem.h"
#include "platform/wayland/PortalEventSystem.h"
#include "platform/wayland/PortalPermissions.h"
#include "platform/wayland/PortalScreenCapture.h"
#include "platform/wayland/WaylandBackends.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <atomic>
#include <mutex>

namespace lumivane::portaltest {
namespace {

constexpr char kConnectionName[] = "lumivane-portal-test";

TEST(PortalScreenCastTest, TheRealPortalAsksThePersonAndAClosedDialogEndsTheCaptureWithItsReason) {
    PortalDesktop desktop;
    std::string reason;
    ASSERT_TRUE(desktop.start(reason)) << reason;
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(desktop.busAddress()), kConnectionName);
    ASSERT_TRUE(bus.isConnected());
    // A Wayland desktop without GNOME's screen cast, whose portal starts on demand: it mirrors
    // through the portal.
    EXPECT_TRUE(mirrorsThroughPortal(readSessionFacts(bus)));
    {
        // Its backends go over the Linux ones; the X server's still take the input.
        testkit::InstalledBackendsGuard restore;
        EXPECT_EQ(chooseSessionBackend(installSessionBackends(bus)), SessionBackend::otherWayland);
        EXPECT_TRUE(currentlyMirrorsThroughPortal());
        EXPECT_TRUE(std::dynamic_pointer_cast<PortalDisplaySystem>(DisplaySystem::current()));
        EXPECT_TRUE(std::dynamic_pointer_cast<PortalScreenCapture>(ScreenCapture::current()));
        EXPECT_TRUE(std::dynamic_pointer_cast<PortalEventSystem>(EventSystem::shared()));
        EXPECT_TRUE(std::dynamic_pointer_cast<PortalPermissions>(Permissions::shared()));
    }

    std::mutex mutex;
    std::string error;
    std::atomic<int> pictures{0};
    std::atomic<bool> stopped{false};
    ScreenCaptureOutput output;
    output.onFrame = [&](CaptureFrameStatus status, const VideoFrame&) {
        if (status == CaptureFrameStatus::complete) ++pictures;
        if (status == CaptureFrameStatus::stopped) stopped = true;
    };
    output.onStopWithError = [&](const std::string& why) {
        std::lock_guard lock(mutex);
        error = why;
    };
    ScreenCaptureConfiguration configuration;
    configuration.display = PortalDisplaySystem::kCaptureName;
    auto stream = PortalScreenCapture(bus).makeStream(configuration, output);
    std::string startError;
    ASSERT_TRUE(stream->start(startError)) << startError;

    ASSERT_TRUE(testkit::spinUntil([&] { return stopped.load(); }, std::chrono::seconds(60)));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(captureRefusalOf(error), CaptureRefusal::cancelled) << error << "\n" << desktop.busLog();
    }
    EXPECT_EQ(desktop.timesAsked(), 1);
    EXPECT_EQ(pictures, 0);
    EXPECT_FALSE(UserDefaults::standard().contains(PortalScreenCapture::kRestoreTokenKey));
    stream->stop();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

} // namespace
} // namespace lumivane::portaltest
