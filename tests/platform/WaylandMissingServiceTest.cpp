// A GNOME whose compositor lacks its screen cast or its remote desktop (the bus refuses the name to
// the compositor), and a PipeWire that does not answer: the picture starts from what is there,
// the answers the program gives name what is missing, and a failure names its cause.
#include "InstalledBackendsGuard.h"
#include "WaylandBackendsFixture.h"

#include "platform/CaptureRefusal.h"
#include "platform/DesktopAccess.h"
#include "platform/wayland/MutterPermissions.h"
#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TiedProcess.h"

#include <chrono>

namespace lumivane::waylandtest {
namespace {

using Report = DesktopAccessReport;
using Kind = Permissions::Kind;

constexpr char kScreenCast[] = "org.gnome.Mutter.ScreenCast";
constexpr char kRemoteDesktop[] = "org.gnome.Mutter.RemoteDesktop";

// What the built program prints for --permission-status in this Wayland session.
std::string programPermissionStatus() {
    testkit::TiedProcess program;
    if (!program.start({testkit::builtProgram("lumivane-sender"), "--permission-status"},
                       {.environment = {{"WAYLAND_DISPLAY", "wayland-0"},
                                        {"DISPLAY", std::nullopt},
                                        {"QT_QPA_PLATFORM", std::nullopt}},
                        .readOutput = true}))
        return program.failure();
    const std::string said = program.readAll(std::chrono::seconds(60));
    const auto exitCode = program.waitForExit(std::chrono::seconds(5));
    if (!exitCode) return "the program did not end";
    EXPECT_EQ(exitCode, 0) << "its errors are above";
    return said;
}

// Shows a window on the compositor's main monitor until it is drawn, then closes it: with no input
// to move the pointer, what gives an idle monitor something new to cast.
void flashWindowOnMainMonitor() {
    testkit::TiedProcess window;
    if (!window.start({testkit::builtProgram("wayland_input_probe")},
                      {.environment = {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                       .readOutput = true}))
        return;
    testkit::spinUntil([&] { return window.readLine(std::chrono::milliseconds(0)).has_value(); },
                       std::chrono::seconds(10));
    window.kill();
}

struct Offer {
    const char* name;
    const char* withheld; // the compositor's name the bus refuses it; none when empty
    Report::Display display;
    Report::Input input;
    const char* permissionStatus;
};

void PrintTo(const Offer& offer, std::ostream* out) {
    *out << offer.name;
}

class WaylandOfferTest : public WaylandBackendsTest, public ::testing::WithParamInterface<Offer> {
protected:
    void SetUp() override {
        mutter_.withhold(GetParam().withheld);
        WaylandBackendsTest::SetUp();
    }
};

// The session is GNOME's whichever of its services is missing: its backends are installed, the
// Permissions window's rows are green only for what is on the bus, and --permission-status
// answers for the compositor, not for an X display the session does not have.
TEST_P(WaylandOfferTest, TheSessionsBackendsAndPermissionStatusAnswerForWhatTheCompositorOffers) {
    const Offer& offer = GetParam();
    testkit::InstalledBackendsGuard restore;
    testkit::ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
    testkit::ScopedEnvironment noSoundServer("PULSE_SERVER", "unix:/nonexistent-lumivane/native");
    EXPECT_EQ(chooseSessionBackend(installSessionBackends(bus())), SessionBackend::gnomeWayland);
    EXPECT_TRUE(std::dynamic_pointer_cast<MutterPermissions>(Permissions::shared()));
    // Each service is green once it answered, which the compositor does at once.
    Report access;
    EXPECT_TRUE(testkit::spinUntil([&] {
        access = DesktopAccess::shared()->check();
        return access.display == offer.display && access.input == offer.input;
    })) << int(access.display)
        << " " << int(access.input);
    EXPECT_TRUE(access.throughCompositor());
    EXPECT_EQ(Permissions::shared()->granted(Kind::screenRecording),
              offer.display == Report::Display::screenCast);
    EXPECT_EQ(Permissions::shared()->granted(Kind::accessibility),
              offer.input == Report::Input::remoteDesktop);
    EXPECT_EQ(programPermissionStatus(), offer.permissionStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, WaylandOfferTest,
    ::testing::Values(Offer{"Both", "", Report::Display::screenCast, Report::Input::remoteDesktop,
                            "KG_PERMISSION_STATUS:screen_recording=1:accessibility=1:input_monitoring=0\n"},
                      Offer{"NoRemoteDesktop", kRemoteDesktop, Report::Display::screenCast,
                            Report::Input::noRemoteDesktop,
                            "KG_PERMISSION_STATUS:screen_recording=1:accessibility=0:input_monitoring=0\n"},
                      Offer{"NoScreenCast", kScreenCast, Report::Display::noScreenCast,
                            Report::Input::remoteDesktop,
                            "KG_PERMISSION_STATUS:screen_recording=0:accessibility=1:input_monitoring=0\n"}),
    [](const auto& each) { return std::string(each.param.name); });

class WaylandWithoutRemoteDesktopTest : public WaylandBackendsTest {
protected:
    void SetUp() override {
        mutter_.withhold(kRemoteDesktop);
        WaylandBackendsTest::SetUp();
    }

    // Places the display below or right of the main monitor: the compositor draws a moved monitor
    // afresh, which gives an idle virtual monitor a picture to cast where no pointer can be moved.
    void placeAnew(DisplayID display, bool below) {
        auto configuration = backends_.displays->beginConfiguration(nullptr);
        EXPECT_EQ(configuration->configureOrigin(display, below ? 0 : kMainWidth, below ? kMainHeight : 0),
                  display_error::success);
        EXPECT_EQ(configuration->complete(DisplayConfigureOption::forSession), display_error::success);
    }
};

// The picture needs only the screen cast: a virtual display and a mirror are cast alone, and the
// input, with no remote desktop to take it, is refused rather than lost unseen.
TEST_F(WaylandWithoutRemoteDesktopTest, TheScreenCastAloneStartsThePictureAndRefusesTheInput) {
    auto extended = makeDisplay(1024, 768);
    ASSERT_TRUE(extended);
    auto mirror = makeDisplay(640, 400);
    ASSERT_TRUE(mirror);
    auto configuration = backends_.displays->beginConfiguration(nullptr);
    ASSERT_EQ(configuration->configureMirror(mirror->displayID(), MutterDisplaySystem::kMainDisplay),
              display_error::success);
    ASSERT_EQ(configuration->complete(DisplayConfigureOption::forSession), display_error::success);

    const struct {
        const char* name;
        DisplayID display;
        int width, height;
        bool showsMainMonitor;
    } casts[] = {{"extended", extended->displayID(), 1024, 768, false},
                 {"mirror", mirror->displayID(), 640, 400, true}};
    for (const auto& cast : casts) {
        SCOPED_TRACE(cast.name);
        FrameLog log;
        auto stream = capture(cast.display, cast.width, cast.height, log, false);
        ASSERT_TRUE(stream);
        // A new virtual monitor casts its first picture by itself, unless that picture was drawn
        // before the cast was ready for it; then only something new on the monitor brings one.
        auto lastNudge = std::chrono::steady_clock::now();
        bool below = false;
        EXPECT_TRUE(testkit::spinUntil([&] {
            if (log.framesOfSize(cast.width, cast.height) > 0) return true;
            if (cast.showsMainMonitor) {
                flashWindowOnMainMonitor();
            } else if (std::chrono::steady_clock::now() - lastNudge > std::chrono::seconds(2)) {
                below = !below;
                placeAnew(cast.display, below);
                lastNudge = std::chrono::steady_clock::now();
            }
            return false;
        })) << log.error();
        MouseEvent move;
        move.location = {10, 10};
        EXPECT_FALSE(events_->postMouse(move));
        EXPECT_FALSE(events_->postKey(KeyEvent{0, true}));
        EXPECT_TRUE(events_->typeShortcut(0, 0).has_value());
        stream->stop();
        EXPECT_EQ(log.error(), "");
    }
}

// Pictures the compositor casts, read through a PipeWire this process cannot reach: the capture
// ends with PipeWire named as gone, which the person reads as such (not as a picture size to change).
TEST_F(WaylandBackendsTest, APipeWireThatDoesNotAnswerEndsTheCaptureAsPipeWireGone) {
    auto display = makeDisplay(1024, 768);
    ASSERT_TRUE(display);
    testkit::ScopedEnvironment nowhere("PIPEWIRE_REMOTE", "lumivane-no-pipewire-here");
    FrameLog log;
    auto stream = capture(display->displayID(), 1024, 768, log);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(testkit::spinUntil([&] { return !log.error().empty(); }));
    EXPECT_EQ(captureLossOf(log.error()), CaptureLoss::pipeWireGone) << log.error();
}

} // namespace
} // namespace lumivane::waylandtest
