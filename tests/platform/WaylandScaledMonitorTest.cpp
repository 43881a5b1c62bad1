// A mirrored monitor the person scales (GNOME's fractional scaling on, so that a scaled monitor is
// smaller in the desktop than in pixels): the receiver's moves land where it points, and the
// relayed pointer says where the pointer is, in the desktop's points, at each scale.
#include "WaylandBackendsFixture.h"
#include "testing/MutterLayoutNow.h"

#include "platform/wayland/MutterMonitorPlacement.h"
#include "platform/wayland/PipeWirePointer.h"

#include <cmath>

namespace lumivane::waylandtest {
namespace {

TEST(StreamPixelsPerPointTest, TheStreamsSizeAgainstThePlaceSaysItAndAnOddOneIsNotTrusted) {
    struct Case {
        const char* name;
        int streamWidth, streamHeight;
        DisplayRect bounds;
        double expected;
    };
    const Case cases[] = {
        {"same size", 1280, 800, {0, 0, 1280, 800}, 1},
        {"scale 2", 2560, 1600, {1280, 0, 1280, 800}, 2},
        {"fractional scale", 2880, 1800, {0, 0, 1920, 1200}, 1.5},
        {"scaled down by the producer", 640, 400, {0, 0, 1280, 800}, 0.5},
        {"size not agreed yet", 0, 0, {0, 0, 1280, 800}, 3},
        {"width unusable, height kept", 0, 1600, {0, 0, 1280, 800}, 2},
        {"no place", 2560, 1600, {0, 0, 0, 0}, 3},
        {"beyond any scale", 65536, 65536, {0, 0, 100, 100}, 3},
        {"not a number", 2560, 1600, {0, 0, std::nan(""), std::nan("")}, 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(streamPixelsPerPoint(c.streamWidth, c.streamHeight, c.bounds, 3), c.expected)
            << c.name;
}

constexpr int kPixelWidth = 2560, kPixelHeight = 1600;

class WaylandScaledMonitorTest : public WaylandBackendsTest {
protected:
    WaylandScaledMonitorTest() {
        monitorSizes_ = {{kPixelWidth, kPixelHeight}};
        logicalLayout_ = true;
    }

    // The person sets the main monitor's scale in the desktop's settings.
    bool scaleMainMonitor(double scale) {
        QString error;
        const auto layout = testkit::mutterLayoutNow(bus(), error);
        if (!layout || layout->logical.size() != 1) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        auto logical = layout->logical;
        logical.front().scale = scale;
        if (!testkit::applyMutterLayoutNow(bus(), *layout, logical, error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        const DisplayRect scaled{0, 0, kPixelWidth / scale, kPixelHeight / scale};
        return testkit::spinUntil(
            [&] { return backends_.displays->bounds(MutterDisplaySystem::kMainDisplay) == scaled; });
    }
};

// The compositor ends its monitor recordings when the arrangement changes (the capture ends with
// that reason): each scale is set first and recorded afresh.
TEST_F(WaylandScaledMonitorTest, TheReceiversMovesAndTheRelayedPointerFollowTheMonitorsScale) {
    constexpr DisplayID kMain = MutterDisplaySystem::kMainDisplay;
    for (const double scale : {2.0, 1.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ASSERT_TRUE(scaleMainMonitor(scale));
        FrameLog log;
        auto stream = capture(kMain, 1280, 800, log, false); // the pointer as metadata
        ASSERT_TRUE(stream);
        ASSERT_TRUE(framesArrive(kMain, log, 1280, 800, 1)) << log.error();

        // A recording of its own sees where the compositor put the pointer, in its stream's pixels.
        MutterScreenCastSession watcher(bus());
        ASSERT_TRUE(startMirror(watcher, MutterCursorMode::metadata));
        std::mutex mutex;
        std::optional<PipeWireCursor> seen;
        std::vector<EventPoint> relayed;
        FrameLog watchLog;
        auto watch = WaylandTest::capture(*watcher.node(), false, 640, 400, watchLog,
                                          [&](const PipeWireCursor& cursor) {
                                              std::lock_guard lock(mutex);
                                              seen = cursor;
                                          });
        ASSERT_TRUE(watch);
        auto tap = events_->listenToPointer([&](const PointerTapEvent& event) {
            std::lock_guard lock(mutex);
            relayed.push_back(event.location);
        });

        const double pointsWide = kPixelWidth / scale;
        const EventPoint target{400, 300};
        std::string last = "none";
        const bool arrived = testkit::spinUntil([&] {
            MouseEvent move;
            move.location = target;
            events_->postMouse(move);
            testkit::spinFor(std::chrono::milliseconds(20));
            std::lock_guard lock(mutex);
            if (!seen || !seen->visible || seen->streamWidth <= 0 || relayed.empty()) return false;
            const double pointsPerPixel = pointsWide / seen->streamWidth;
            const EventPoint found{seen->x * pointsPerPixel, seen->y * pointsPerPixel};
            last = "compositor " + std::to_string(found.x) + "," + std::to_string(found.y) + "; relayed " +
                   std::to_string(relayed.back().x) + "," + std::to_string(relayed.back().y);
            return std::abs(found.x - target.x) <= 1 && std::abs(found.y - target.y) <= 1 &&
                   std::abs(relayed.back().x - target.x) <= 1 && std::abs(relayed.back().y - target.y) <= 1;
        });
        EXPECT_TRUE(arrived) << "wanted " << target.x << "," << target.y << "; last " << last << " "
                             << log.error();
        tap.reset();
        watch->stop();
        stream->stop();
    }
}

} // namespace
} // namespace lumivane::waylandtest
