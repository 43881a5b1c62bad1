// Capture of real X screens under Xvfb.
#include "platform/linux/XcbScreenCapture.h"
#include "platform/CaptureReadGate.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace lumivane {
namespace {

using namespace std::chrono_literals;

// A client of the X server that draws on its root window.
class Painter {
public:
    explicit Painter(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
    }
    ~Painter() { xcb_disconnect(connection_); }

    void fill(uint32_t rgb, int16_t x, int16_t y, uint16_t width, uint16_t height) {
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
        xcb_rectangle_t rectangle{x, y, width, height};
        xcb_poly_fill_rectangle(connection_, screen_->root, gc_, 1, &rectangle);
        sync();
    }
    void fillScreen(uint32_t rgb) { fill(rgb, 0, 0, screen_->width_in_pixels, screen_->height_in_pixels); }
    void movePointer(int16_t x, int16_t y) {
        xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, x, y);
        sync();
    }

private:
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    xcb_gcontext_t gc_;
};

// Records every delivery of a stream.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CaptureFrameStatus> statuses;
    std::vector<VideoFrame> frames;
    std::vector<std::string> errors;

    ScreenCaptureOutput output(std::shared_ptr<SerialQueue> queue = nullptr) {
        ScreenCaptureOutput out;
        out.queue = std::move(queue);
        out.onFrame = [this](CaptureFrameStatus status, const VideoFrame& frame) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            // Keep only the latest picture, so the pool never runs dry.
            if (status == CaptureFrameStatus::complete) {
                frames.clear();
                frames.push_back(frame);
            }
            changed.notify_all();
        };
        out.onStopWithError = [this](const std::string& error) {
            std::lock_guard lock(mutex);
            errors.push_back(error);
            changed.notify_all();
        };
        return out;
    }
    size_t count(CaptureFrameStatus status) {
        return size_t(std::count(statuses.begin(), statuses.end(), status));
    }
    size_t countNow(CaptureFrameStatus status) {
        std::lock_guard lock(mutex);
        return count(status);
    }
    bool waitForTotal(CaptureFrameStatus status, size_t total) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return count(status) >= total; });
    }
    // Until the latest picture satisfies `condition`, or 30 s.
    bool waitForLatest(const std::function<bool(const VideoFrame&)>& condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return !frames.empty() && condition(frames.back()); });
    }
    VideoFrame latest() {
        std::lock_guard lock(mutex);
        return frames.empty() ? VideoFrame{} : frames.back();
    }
};

uint8_t lumaAt(const VideoFrame& frame, int x, int y) {
    return frame.picture->data[0][size_t(y) * size_t(frame.picture->linesize[0]) + size_t(x)];
}

uint32_t bgraAt(const VideoFrame& frame, int x, int y) {
    return reinterpret_cast<const uint32_t*>(frame.picture->data[0] +
                                             size_t(y) * size_t(frame.picture->linesize[0]))[x];
}

ScreenCaptureConfiguration configurationFor(const testkit::XvfbServer& server, int width, int height) {
    ScreenCaptureConfiguration configuration;
    configuration.display = server.display();
    configuration.width = width;
    configuration.height = height;
    configuration.showsCursor = false;
    configuration.minimumFrameInterval = 10ms;
    return configuration;
}

TEST(XcbScreenCaptureTest, A1080pScreenGivesFramesIdleWhenNothingDrawsCompleteWhenSomethingDoes) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(1920, 1080));
    Painter painter(server.display());
    painter.fillScreen(0x000000);
    Recorder recorder;
    auto queue = std::make_shared<SerialQueue>("capture test");
    XcbScreenCaptureStream stream(configurationFor(server, 1920, 1080), recorder.output(queue));
    std::string error;
    ASSERT_TRUE(stream.start(error)) << error;

    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, 1));
    auto first = recorder.latest();
    EXPECT_EQ(first.width(), 1920);
    EXPECT_EQ(first.height(), 1080);
    EXPECT_EQ(first.format(), VideoPixelFormat::nv12);
    EXPECT_GT(first.captureTime.count(), 0);
    EXPECT_NEAR(lumaAt(first, 960, 540), 16, 2);

    // Nothing draws: the ticks report idle and deliver no picture.
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::idle, 3));
    {
        std::lock_guard lock(recorder.mutex);
        ASSERT_EQ(recorder.statuses.front(), CaptureFrameStatus::started);
    }
    const size_t before = recorder.countNow(CaptureFrameStatus::complete);
    painter.fill(0xFFFFFF, 800, 400, 320, 240);
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, before + 1));
    auto drawn = recorder.latest();
    EXPECT_GT(drawn.sequence, first.sequence);
    EXPECT_GT(drawn.captureTime, first.captureTime);
    EXPECT_NEAR(lumaAt(drawn, 960, 520), 235, 2);
    EXPECT_NEAR(lumaAt(drawn, 100, 100), 16, 2);

    stream.stop();
    EXPECT_GE(stream.counters().idle, 3);
    size_t delivered = 0;
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.statuses.back(), CaptureFrameStatus::stopped);
        delivered = recorder.statuses.size();
    }
    queue->sync([] {}); // nothing is left on the queue once stop() has returned
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.statuses.size(), delivered);
}

TEST(XcbScreenCaptureTest, ADrawingIsReadWhenThePictureIsWantedAndAtOnceWhenTheGateOpens) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(640, 480));
    Painter painter(server.display());
    painter.fillScreen(0x000000);
    Recorder recorder;
    auto configuration = configurationFor(server, 640, 480);
    configuration.readGate = std::make_shared<CaptureReadGate>();
    XcbScreenCaptureStream stream(configuration, recorder.output());
    std::string error;
    ASSERT_TRUE(stream.start(error)) << error;
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, 1));

    // The consumer is busy for a long while: what is drawn meanwhile is not read, while the
    // capture goes on looking (idle ticks).
    configuration.readGate->wantedAt(Clock::system().uptime() + 1h);
    const size_t before = recorder.countNow(CaptureFrameStatus::complete);
    painter.fill(0xFFFFFF, 0, 0, 640, 480);
    ASSERT_TRUE(
        recorder.waitForTotal(CaptureFrameStatus::idle, recorder.countNow(CaptureFrameStatus::idle) + 10));
    EXPECT_EQ(recorder.countNow(CaptureFrameStatus::complete), before);

    // It frees up: the drawing is read at once.
    configuration.readGate->open();
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, before + 1));
    EXPECT_NEAR(lumaAt(recorder.latest(), 320, 240), 235, 2);
    stream.stop();
}

TEST(XcbScreenCaptureTest, TheCursorAppearsOnlyWhenAsked) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(640, 480));
    Painter painter(server.display());
    painter.fillScreen(0x000000);
    painter.movePointer(200, 150);
    auto pointerPixels = [&](bool showsCursor) {
        Recorder recorder;
        auto configuration = configurationFor(server, 640, 480);
        configuration.pixelFormat = VideoPixelFormat::bgra;
        configuration.showsCursor = showsCursor;
        XcbScreenCaptureStream stream(configuration, recorder.output());
        std::string error;
        EXPECT_TRUE(stream.start(error)) << error;
        EXPECT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, 1));
        auto frame = recorder.latest();
        int lit = 0;
        for (int y = 130; y < 170; ++y)
            for (int x = 180; x < 220; ++x)
                lit += (bgraAt(frame, x, y) & 0xFFFFFF) != 0;
        stream.stop();
        return lit;
    };
    EXPECT_GT(pointerPixels(true), 10);
    EXPECT_EQ(pointerPixels(false), 0);
}

// Only what changed is converted into each picture, and pictures rotate through the pool: every
// picture must still show everything drawn before it, and the pointer only where it is now.
TEST(XcbScreenCaptureTest, LaterFramesShowEverythingDrawnBeforeAndNoPointerTrail) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(640, 480));
    Painter painter(server.display());
    painter.fillScreen(0x000000);
    painter.movePointer(40, 40);
    Recorder recorder;
    auto configuration = configurationFor(server, 640, 480);
    configuration.showsCursor = true;
    configuration.queueDepth = 3;
    XcbScreenCaptureStream stream(configuration, recorder.output());
    std::string error;
    ASSERT_TRUE(stream.start(error)) << error;
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, 1));
    const int16_t spots[][2] = {{100, 300}, {300, 100}, {500, 300}, {200, 200},
                                {420, 60},  {60, 420},  {560, 200}};
    for (const auto& spot : spots) {
        const size_t before = recorder.countNow(CaptureFrameStatus::complete);
        painter.fill(0xFFFFFF, spot[0], spot[1], 20, 20);
        painter.movePointer(int16_t(spot[0] + 40), int16_t(spot[1] + 40));
        ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, before + 1));
    }
    painter.movePointer(600, 460);
    // A frame read before the last move can still be on its way; a later one follows it. A trail
    // would stay in every later frame, so waiting out the stale ones hides nothing.
    auto showsOnlyTheSquares = [&](const VideoFrame& picture) {
        if (!picture.picture) return false;
        for (const auto& spot : spots) {
            if (std::abs(lumaAt(picture, spot[0] + 10, spot[1] + 10) - 235) > 2) return false;
            for (int y = spot[1] + 40; y < spot[1] + 56; ++y)
                for (int x = spot[0] + 40; x < spot[0] + 50; ++x)
                    if (std::abs(lumaAt(picture, x, y) - 16) > 2) return false;
        }
        return true;
    };
    recorder.waitForLatest(showsOnlyTheSquares);
    auto frame = recorder.latest();
    for (const auto& spot : spots) {
        EXPECT_NEAR(lumaAt(frame, spot[0] + 10, spot[1] + 10), 235, 2) << spot[0] << "," << spot[1];
        // Where the pointer was: black again.
        for (int y = spot[1] + 40; y < spot[1] + 56; ++y)
            for (int x = spot[0] + 40; x < spot[0] + 50; ++x)
                ASSERT_NEAR(lumaAt(frame, x, y), 16, 2) << "pointer trail at " << x << "," << y;
    }
    EXPECT_NEAR(lumaAt(frame, 320, 470), 16, 2);
}

TEST(XcbScreenCaptureTest, ScaleToFitKeepsTheScreensShapeBetweenBlackBars) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(640, 480));
    Painter painter(server.display());
    painter.fillScreen(0xFFFFFF);
    Recorder recorder;
    XcbScreenCaptureStream stream(configurationFor(server, 640, 360), recorder.output());
    std::string error;
    ASSERT_TRUE(stream.start(error)) << error;
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, 1));
    auto frame = recorder.latest();
    // 4:3 into 16:9: a 480 x 360 picture in the middle, 80 black columns on either side.
    EXPECT_NEAR(lumaAt(frame, 320, 180), 235, 2);
    EXPECT_NEAR(lumaAt(frame, 90, 180), 235, 2);
    EXPECT_NEAR(lumaAt(frame, 40, 180), 16, 2);
    EXPECT_NEAR(lumaAt(frame, 600, 180), 16, 2);
}

TEST(XcbScreenCaptureTest, AMissingDisplayFailsToStartAndAServerThatGoesAwayStopsTheStream) {
    Recorder missing;
    ScreenCaptureConfiguration nowhere;
    nowhere.display = ":65000";
    XcbScreenCaptureStream refused(nowhere, missing.output());
    std::string error;
    EXPECT_FALSE(refused.start(error));
    EXPECT_NE(error.find(":65000"), std::string::npos) << error;

    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(640, 480));
    Recorder recorder;
    XcbScreenCaptureStream stream(configurationFor(server, 640, 480), recorder.output());
    ASSERT_TRUE(stream.start(error)) << error;
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::complete, 1));
    server.stop();
    ASSERT_TRUE(recorder.waitForTotal(CaptureFrameStatus::stopped, 1));
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.statuses.back(), CaptureFrameStatus::stopped);
}

} // namespace
} // namespace lumivane
