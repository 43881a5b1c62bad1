// The display system, capture service and event system of a GNOME Wayland session, together, as
// the session uses them: a virtual display that becomes a monitor of the compositor while it is
// captured, mirroring, a new mode, input and the pointer, and an ending the compositor chose; and
// what the Permissions window reads of the session.
#include "InstalledBackendsGuard.h"
#include "WaylandBackendsFixture.h"

#include "platform/CaptureRefusal.h"
#include "platform/DesktopAccess.h"
#include "platform/wayland/MutterCastDirectory.h"
#include "platform/wayland/MutterPermissions.h"
#include "testing/EventLoop.h"
#include "testing/ScopedEnvironment.h"

#include <QDBusMessage>

namespace lumivane::waylandtest {
namespace {

TEST_F(WaylandBackendsTest,
       AVirtualDisplayIsAMonitorOfItsModeWhileCapturedFollowsANewModeAndGoesWithTheDisplay) {
    auto display = makeDisplay(1280, 720);
    ASSERT_TRUE(display);
    const DisplayID id = display->displayID();
    EXPECT_EQ(backends_.displays->onlineDisplays(),
              (std::vector<DisplayID>{MutterDisplaySystem::kMainDisplay, id}));
    // Right of the main monitor, as the relayed pointer finds it.
    EXPECT_EQ(backends_.displays->bounds(id), (DisplayRect{kMainWidth, 0, 1280, 720}));

    // The stream's pictures have the preset's size, the monitor the display's mode.
    FrameLog log;
    auto stream = capture(id, 1024, 768, log);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(framesArrive(id, log, 1024, 768, kEnoughFrames)) << log.error();
    EXPECT_TRUE(monitorsBecome(hasMonitorOfSize(1280, 720)));

    // A new mode resizes the monitor; the pictures keep the stream's size.
    ASSERT_EQ(backends_.displays->setDisplayMode(id, DisplayMode{800, 600, 800, 600, 60}),
              display_error::success);
    EXPECT_TRUE(monitorsBecome(hasMonitorOfSize(800, 600)));
    EXPECT_TRUE(framesArrive(id, log, 1024, 768, log.frames() + kEnoughFrames)) << log.error();
    EXPECT_EQ(log.framesOfSize(1024, 768), log.frames());

    stream->stop();
    display.reset();
    EXPECT_TRUE(monitorsBecome(onlyMainMonitor));
    EXPECT_EQ(backends_.displays->onlineDisplays(),
              std::vector<DisplayID>{MutterDisplaySystem::kMainDisplay});
    EXPECT_EQ(log.error(), "");
}

TEST_F(WaylandBackendsTest, ACastTheCompositorEndsStopsTheCaptureWithTheReason) {
    auto display = makeDisplay(1024, 768);
    ASSERT_TRUE(display);
    FrameLog log;
    auto stream = capture(display->displayID(), 1024, 768, log);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(framesArrive(display->displayID(), log, 1024, 768, 1)) << log.error();

    // The compositor closes the sessions (as when a person stops the sharing in its menu).
    QString error;
    auto* cast = backends_.displays->virtualCast(display->displayID(), MutterCursorMode::embedded, error);
    ASSERT_TRUE(cast) << error.toStdString();
    auto stop = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", cast->remoteDesktopPath(),
                                               "org.gnome.Mutter.RemoteDesktop.Session", "Stop");
    bus().call(stop);
    EXPECT_TRUE(testkit::spinUntil([&] { return !log.error().empty(); }));
    // Whichever comes first: the compositor's word, or PipeWire's that the stream went away.
    // Either way the app reads it as the desktop having stopped sharing.
    EXPECT_EQ(captureLossOf(log.error()), CaptureLoss::castClosed) << log.error();
    const auto frames = log.frames();
    testkit::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(log.frames(), frames);
}

TEST_F(WaylandBackendsTest, AMirroringDisplayRecordsTheMainMonitorAndMakesNone) {
    auto display = makeDisplay(1024, 768);
    ASSERT_TRUE(display);
    const DisplayID id = display->displayID();
    auto configuration = backends_.displays->beginConfiguration(nullptr);
    ASSERT_EQ(configuration->configureMirror(id, MutterDisplaySystem::kMainDisplay), display_error::success);
    ASSERT_EQ(configuration->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_EQ(backends_.displays->mirrorsDisplay(id), MutterDisplaySystem::kMainDisplay);
    EXPECT_EQ(backends_.displays->captureDisplayName(id).rfind("mutter:monitor:", 0), 0u);

    FrameLog log;
    auto stream = capture(id, 640, 400, log);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(framesArrive(MutterDisplaySystem::kMainDisplay, log, 640, 400, kEnoughFrames)) << log.error();
    EXPECT_TRUE(onlyMainMonitor(monitors()));
}

TEST_F(WaylandBackendsTest, ThePointerMovedByInputComesBackFromTheCastsMetadataToItsListeners) {
    auto display = makeDisplay(1024, 768);
    ASSERT_TRUE(display);
    const DisplayID id = display->displayID();
    std::mutex mutex;
    std::vector<EventPoint> heard;
    auto tap = events_->listenToPointer([&](const PointerTapEvent& event) {
        std::lock_guard lock(mutex);
        heard.push_back(event.location);
    });
    FrameLog log;
    // The receiver draws the pointer: the compositor sends it beside the pictures.
    auto stream = capture(id, 1024, 768, log, false);
    ASSERT_TRUE(stream);
    const EventPoint target{kMainWidth + 300.0, 200.0};
    EXPECT_TRUE(testkit::spinUntil([&] {
        MouseEvent move;
        move.location = {target.x + 1, target.y};
        events_->postMouse(move);
        move.location = target;
        events_->postMouse(move);
        testkit::spinFor(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        return std::find(heard.begin(), heard.end(), target) != heard.end();
    }));
    // The last move of each round is to the target, but the round's first may still be on its way
    // back: the pointer settles there.
    EXPECT_TRUE(testkit::spinUntil([&] { return events_->pointerLocation() == target; }));
    EXPECT_TRUE(events_->cursorVisible());
}

TEST_F(WaylandBackendsTest,
       AWaylandSessionSeesTheCompositorsScreenCastAndInstallsItsBackendsOverTheLinuxOnes) {
    testkit::InstalledBackendsGuard restore;
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(readSessionFacts(bus()).mutterScreenCast);
    EXPECT_EQ(chooseSessionBackend(installSessionBackends(bus())), SessionBackend::gnomeWayland);
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(chooseSessionBackend(readSessionFacts(bus())), SessionBackend::x11);

    const auto displays = DisplaySystem::current();
    EXPECT_TRUE(std::dynamic_pointer_cast<MutterDisplaySystem>(displays));
    EXPECT_TRUE(std::dynamic_pointer_cast<MutterScreenCapture>(ScreenCapture::current()));
    EXPECT_TRUE(std::dynamic_pointer_cast<MutterEventSystem>(EventSystem::shared()));
    EXPECT_TRUE(std::dynamic_pointer_cast<MutterPermissions>(Permissions::shared()));
    // What the Permissions window reads: the compositor's screen cast and remote desktop stand for
    // the X display and XTEST, once they answered; the session's PipeWire runs without its
    // PulseAudio service.
    DesktopAccessReport access;
    EXPECT_TRUE(testkit::spinUntil([&] {
        const testkit::ScopedEnvironment noSoundServer("PULSE_SERVER", "unix:/nonexistent-lumivane/native");
        access = DesktopAccess::shared()->check();
        return access.display == DesktopAccessReport::Display::screenCast &&
               access.input == DesktopAccessReport::Input::remoteDesktop;
    }));
    EXPECT_EQ(access.display, DesktopAccessReport::Display::screenCast);
    EXPECT_EQ(access.input, DesktopAccessReport::Input::remoteDesktop);
    EXPECT_EQ(access.sound, DesktopAccessReport::Sound::pipeWireWithoutPulse);
    // An instance a test emptied comes back from the compositor's backend, not the X server's.
    DisplaySystem::setCurrent(nullptr);
    EXPECT_EQ(DisplaySystem::current(), displays);
    EventSystem::replaceShared(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<MutterEventSystem>(EventSystem::shared()));
}

} // namespace
} // namespace lumivane::waylandtest
