// A desk of two monitors on GNOME's compositor: both are displays of the program, beside the
// receiver's display, and the receiver's display goes where the arrangement asks (the compositor
// keeps the other monitors where they are, and says no to a place it cannot take).
#include "WaylandBackendsFixture.h"
#include "testing/MutterLayoutNow.h"

#include "platform/sim/MemoryUnifiedLog.h"
#include "platform/wayland/MutterMonitorPlacement.h"
#include "testing/SignalProcess.h"

#include <csignal>

namespace lumivane::waylandtest {
namespace {

constexpr int kMainWidth = WaylandTest::kMainWidth, kMainHeight = WaylandTest::kMainHeight;
constexpr int kSecondWidth = 1024, kSecondHeight = 768;
constexpr int kReceiverWidth = 1280, kReceiverHeight = 720;

class WaylandMonitorsTest : public WaylandBackendsTest {
protected:
    WaylandMonitorsTest() { monitorSizes_.push_back({kSecondWidth, kSecondHeight}); }

    // The display that is not the main one among the compositor's own.
    DisplayID secondDisplay() const {
        for (DisplayID id : backends_.displays->onlineDisplays())
            if (id != MutterDisplaySystem::kMainDisplay) return id;
        return kNullDirectDisplay;
    }

    // A receiver's display whose monitor is there: captured until frames come.
    std::unique_ptr<VirtualDisplay> shownDisplay(FrameLog& log,
                                                 std::unique_ptr<ScreenCaptureStream>& stream) {
        auto display = makeDisplay(kReceiverWidth, kReceiverHeight);
        if (!display) return nullptr;
        stream = capture(display->displayID(), 640, 360, log);
        if (!stream || !framesArrive(display->displayID(), log, 640, 360, 1)) return nullptr;
        return display;
    }

    DisplayError place(DisplayID display, int x, int y) {
        auto configuration = backends_.displays->beginConfiguration(nullptr);
        EXPECT_EQ(configuration->configureOrigin(display, x, y), display_error::success);
        return configuration->complete(DisplayConfigureOption::forSession);
    }

    // The place of the compositor's monitor of this size.
    std::optional<std::pair<int, int>> placeOfMonitor(int width, int height) {
        for (const auto& monitor : monitors())
            if (monitor.width == width && monitor.height == height) return std::pair{monitor.x, monitor.y};
        return std::nullopt;
    }

    std::function<bool(const std::vector<MutterMonitor>&)> monitorAt(int width, int height, int x, int y) {
        return [=](const std::vector<MutterMonitor>& monitors) {
            return std::any_of(monitors.begin(), monitors.end(), [&](const MutterMonitor& m) {
                return m.width == width && m.height == height && m.x == x && m.y == y;
            });
        };
    }
};

TEST_F(WaylandMonitorsTest, EveryMonitorOfTheCompositorIsListedWithItsPlaceModeAndRole) {
    const auto listed = monitors();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].primary);
    EXPECT_FALSE(listed[1].primary);
    EXPECT_EQ(listed[1].connector, "Meta-1");
    EXPECT_EQ((std::tuple{listed[1].x, listed[1].y, listed[1].logicalWidth, listed[1].logicalHeight}),
              (std::tuple{kMainWidth, 0, kSecondWidth, kSecondHeight}));
    EXPECT_EQ(listed[1].scale, 1.0);
    EXPECT_EQ(listed[1].refresh, 60.0);

    const auto& displays = *backends_.displays;
    const DisplayID second = secondDisplay();
    ASSERT_NE(second, kNullDirectDisplay);
    EXPECT_EQ(displays.onlineDisplays(), (std::vector<DisplayID>{MutterDisplaySystem::kMainDisplay, second}));
    EXPECT_EQ(displays.activeDisplays(), displays.onlineDisplays());
    EXPECT_EQ(displays.bounds(second), (DisplayRect{kMainWidth, 0, kSecondWidth, kSecondHeight}));
    EXPECT_EQ(displays.currentMode(second),
              (DisplayMode{kSecondWidth, kSecondHeight, kSecondWidth, kSecondHeight, 60}));
    EXPECT_FALSE(displays.isBuiltin(second));
    EXPECT_FALSE(displays.isInMirrorSet(second));
    EXPECT_EQ(displays.captureDisplayName(second), "mutter:monitor:Meta-1");
}

TEST_F(WaylandMonitorsTest, TheReceiversDisplayComesBesideBothAndIsListedOnce) {
    const DisplayID second = secondDisplay();
    FrameLog log;
    std::unique_ptr<ScreenCaptureStream> stream;
    auto display = shownDisplay(log, stream);
    ASSERT_TRUE(display) << log.error();
    ASSERT_TRUE(monitorsBecome(hasMonitorOfSize(kReceiverWidth, kReceiverHeight)));
    testkit::spinFor(std::chrono::milliseconds(100)); // the display system hears of it too
    EXPECT_EQ(backends_.displays->onlineDisplays(),
              (std::vector<DisplayID>{MutterDisplaySystem::kMainDisplay, second, display->displayID()}));
    // Right of both monitors, where the compositor shows it.
    EXPECT_EQ(backends_.displays->bounds(display->displayID()),
              (DisplayRect{kMainWidth + kSecondWidth, 0, kReceiverWidth, kReceiverHeight}));
    EXPECT_TRUE(monitorsBecome(monitorAt(kReceiverWidth, kReceiverHeight, kMainWidth + kSecondWidth, 0)));
}

TEST_F(WaylandMonitorsTest, AMirroringReceiverMayShowTheSecondMonitor) {
    const DisplayID second = secondDisplay();
    auto display = makeDisplay(kReceiverWidth, kReceiverHeight);
    ASSERT_TRUE(display);
    auto configuration = backends_.displays->beginConfiguration(nullptr);
    ASSERT_EQ(configuration->configureMirror(display->displayID(), second), display_error::success);
    ASSERT_EQ(configuration->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_EQ(backends_.displays->captureDisplayName(display->displayID()), "mutter:monitor:Meta-1");

    FrameLog log;
    auto stream = capture(display->displayID(), 512, 384, log);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(framesArrive(second, log, 512, 384, kEnoughFrames)) << log.error();
}

// Where the arrangement puts the receiver's display, asked before its monitor is there (as the
// session asks) or while it is shown.
struct PlacementCase {
    const char* name;
    int x, y;
    bool whileShown;
    // Where the compositor then shows the receiver's display and the main monitor.
    std::pair<int, int> receiver, main;
};

// Test names and failures name the case, not its bytes.
void PrintTo(const PlacementCase& place, std::ostream* out) {
    *out << place.name;
}

class WaylandPlacementTest : public WaylandMonitorsTest,
                             public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(WaylandPlacementTest, TheReceiversDisplayGoesWhereItIsAskedAndTheOthersStay) {
    const auto& c = GetParam();
    FrameLog log;
    std::unique_ptr<ScreenCaptureStream> stream;
    std::unique_ptr<VirtualDisplay> display;
    if (c.whileShown) {
        display = shownDisplay(log, stream);
        ASSERT_TRUE(display) << log.error();
        ASSERT_TRUE(monitorsBecome(hasMonitorOfSize(kReceiverWidth, kReceiverHeight)));
        testkit::spinFor(std::chrono::milliseconds(100));
        EXPECT_EQ(place(display->displayID(), c.x, c.y), display_error::success);
    } else {
        display = makeDisplay(kReceiverWidth, kReceiverHeight);
        ASSERT_TRUE(display);
        EXPECT_EQ(place(display->displayID(), c.x, c.y), display_error::success);
        stream = capture(display->displayID(), 640, 360, log);
        ASSERT_TRUE(stream);
    }
    const int secondX = kMainWidth + c.main.first;
    EXPECT_TRUE(monitorsBecome([&](const std::vector<MutterMonitor>& monitors) {
        return monitorAt(kReceiverWidth, kReceiverHeight, c.receiver.first, c.receiver.second)(monitors) &&
               monitorAt(kMainWidth, kMainHeight, c.main.first, c.main.second)(monitors) &&
               monitorAt(kSecondWidth, kSecondHeight, secondX, c.main.second)(monitors);
    })) << "the receiver's display is at "
        << placeOfMonitor(kReceiverWidth, kReceiverHeight).value_or(std::pair{-1, -1}).first;
    EXPECT_TRUE(testkit::spinUntil([&] {
        const auto bounds = backends_.displays->bounds(display->displayID());
        return bounds.x == c.receiver.first && bounds.y == c.receiver.second;
    }));
    // The stream goes on from the new place.
    EXPECT_TRUE(framesArrive(display->displayID(), log, 640, 360, log.frames() + kEnoughFrames))
        << log.error();
    EXPECT_EQ(log.error(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, WaylandPlacementTest,
    ::testing::Values(
        PlacementCase{
            "below_the_main_monitor_before_it_shows", 0, kMainHeight, false, {0, kMainHeight}, {0, 0}},
        PlacementCase{"below_the_second_monitor_while_shown",
                      kMainWidth,
                      kSecondHeight,
                      true,
                      {kMainWidth, kSecondHeight},
                      {0, 0}},
        // The compositor's desktop starts at 0,0: the whole arrangement moves right.
        PlacementCase{
            "left_of_the_main_monitor_while_shown", -kReceiverWidth, 0, true, {0, 0}, {kReceiverWidth, 0}}),
    [](const auto& place) { return std::string(place.param.name); });

TEST_F(WaylandMonitorsTest, APlaceTheCompositorRefusesIsLoggedAndTheDisplayStaysWhereItIs) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    FrameLog frames;
    std::unique_ptr<ScreenCaptureStream> stream;
    auto display = shownDisplay(frames, stream);
    ASSERT_TRUE(display) << frames.error();
    const DisplayRect before{kMainWidth + kSecondWidth, 0, kReceiverWidth, kReceiverHeight};
    ASSERT_TRUE(monitorsBecome(monitorAt(kReceiverWidth, kReceiverHeight, int(before.x), 0)));
    testkit::spinFor(std::chrono::milliseconds(100));

    // Over the main monitor: sent without waiting for the compositor, whose refusal, once it comes,
    // is logged and told as a move back.
    std::vector<std::pair<DisplayID, uint32_t>> told;
    const int token = backends_.displays->addReconfigurationCallback(
        [&](DisplayID id, uint32_t flags) { told.emplace_back(id, flags); });
    EXPECT_EQ(place(display->displayID(), 600, 0), display_error::success);
    const auto refused = [&] {
        const auto entries = log->all();
        return std::any_of(entries.begin(), entries.end(), [](const UnifiedLogEntry& entry) {
            return entry.message.find("the compositor did not place the receiver's display") !=
                       std::string::npos &&
                   entry.message.find("600,0") != std::string::npos;
        });
    };
    EXPECT_TRUE(testkit::spinUntil(refused));
    EXPECT_EQ(backends_.displays->bounds(display->displayID()), before);
    EXPECT_TRUE(monitorAt(kReceiverWidth, kReceiverHeight, int(before.x), 0)(monitors()));
    EXPECT_GE(
        std::count(told.begin(), told.end(), std::pair{display->displayID(), uint32_t(kDisplayMovedFlag)}), 2)
        << "the move asked for, and the move back";
    backends_.displays->removeReconfigurationCallback(token);
    // The stream goes on.
    EXPECT_TRUE(framesArrive(display->displayID(), frames, 640, 360, frames.frames() + 1)) << frames.error();
    UnifiedLog::setShared(nullptr);
}

// A compositor that holds its names and does not answer holds no place: the place is sent and
// counts at once, and the compositor takes it once it answers again.
TEST_F(WaylandMonitorsTest, APlaceIsSentWithoutWaitingForTheCompositor) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    FrameLog frames;
    std::unique_ptr<ScreenCaptureStream> stream;
    auto display = shownDisplay(frames, stream);
    ASSERT_TRUE(display) << frames.error();
    ASSERT_TRUE(monitorsBecome(monitorAt(kReceiverWidth, kReceiverHeight, kMainWidth + kSecondWidth, 0)));
    testkit::spinFor(std::chrono::milliseconds(100));

    // Stopped, the compositor answers nothing: a place that waited for it would end in the bus's
    // time-out, refused.
    ASSERT_TRUE(testkit::signalProcess(mutter_.compositor(), SIGSTOP));
    const DisplayError placed = place(display->displayID(), 0, kMainHeight);
    const auto bounds = backends_.displays->bounds(display->displayID());
    const auto entries = log->all();
    ASSERT_TRUE(testkit::signalProcess(mutter_.compositor(), SIGCONT));
    EXPECT_EQ(placed, display_error::success);
    EXPECT_EQ((std::pair{bounds.x, bounds.y}), (std::pair{0.0, double(kMainHeight)}));
    EXPECT_FALSE(std::any_of(entries.begin(), entries.end(), [](const UnifiedLogEntry& entry) {
        return entry.message.find("did not place") != std::string::npos;
    }));

    EXPECT_TRUE(monitorsBecome(monitorAt(kReceiverWidth, kReceiverHeight, 0, kMainHeight)));
    EXPECT_TRUE(framesArrive(display->displayID(), frames, 640, 360, frames.frames() + 1)) << frames.error();
    UnifiedLog::setShared(nullptr);
}

TEST_F(WaylandMonitorsTest, ThePointerIsRelayedFromWhereThePersonMovedTheReceiversDisplay) {
    auto display = makeDisplay(kReceiverWidth, kReceiverHeight);
    ASSERT_TRUE(display);
    FrameLog log;
    auto stream = capture(display->displayID(), 640, 360, log, false); // the pointer as metadata
    ASSERT_TRUE(stream);
    ASSERT_TRUE(monitorsBecome(monitorAt(kReceiverWidth, kReceiverHeight, kMainWidth + kSecondWidth, 0)));
    testkit::spinFor(std::chrono::milliseconds(100));

    // The person drags it below the main monitor in the desktop's settings.
    QString error;
    const auto layout = testkit::mutterLayoutNow(bus(), error);
    ASSERT_TRUE(layout) << error.toStdString();
    const auto shown = std::find_if(layout->monitors.begin(), layout->monitors.end(),
                                    [](const MutterMonitor& m) { return isScreenCastMonitor(m); });
    ASSERT_NE(shown, layout->monitors.end());
    const auto moved = mutterLayoutWithMove(*layout, shown->connector, 0, kMainHeight, error);
    ASSERT_TRUE(moved && testkit::applyMutterLayoutNow(bus(), *layout, *moved, error)) << error.toStdString();
    ASSERT_TRUE(testkit::spinUntil([&] {
        const auto bounds = backends_.displays->bounds(display->displayID());
        return bounds.x == 0 && bounds.y == kMainHeight;
    }));

    std::mutex mutex;
    std::vector<EventPoint> relayed;
    auto tap = events_->listenToPointer([&](const PointerTapEvent& event) {
        std::lock_guard lock(mutex);
        relayed.push_back(event.location);
    });
    const EventPoint target{200, kMainHeight + 150};
    const bool arrived = testkit::spinUntil([&] {
        MouseEvent move;
        move.location = target;
        events_->postMouse(move);
        testkit::spinFor(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        return std::any_of(relayed.begin(), relayed.end(),
                           [&](const EventPoint& p) { return p.x == target.x && p.y == target.y; });
    });
    std::lock_guard lock(mutex);
    EXPECT_TRUE(arrived) << "last relayed: "
                         << (relayed.empty()
                                 ? std::string("none")
                                 : std::to_string(relayed.back().x) + "," + std::to_string(relayed.back().y));
}

} // namespace
} // namespace lumivane::waylandtest
