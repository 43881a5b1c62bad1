// Capture of real X screens under Xvfb.
#include "platform/linux/XcbScreenCapture.h"
#include "platform/CaptureReadGate.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "platform/linux/CaptureArea.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <condition_variable>
#include <cstdlib>
#include <cstring>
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
    // The screen's pixels in a rectangle, row after row (blue first, the fourth byte cleared).
    std::vector<uint32_t> pixels(const ScreenRect& area) {
        std::vector<uint32_t> out;
        auto* reply = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                                        int16_t(area.x), int16_t(area.y),
                                                        uint16_t(area.width), uint16_t(area.height), ~0u),
                                          nullptr);
        if (!reply) return out;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
        for (int i = 0; i < area.width * area.height; ++i)
            out.push_back(data[i] & 0xFFFFFF);
        free(reply);
        return out;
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

// After its first read a slot takes in only the parts drawn since it last held the screen (and
// those the caller drew over): it must still hold the whole screen after every read, read either
// way, of the whole screen or of one monitor's area of it.
TEST(XcbScreenReaderTest, EverySlotHoldsTheWholeScreenAfterReadsOfOnlyTheChangedParts) {
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(320, 240));
    Painter painter(server.display());
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column)
            painter.fill(uint32_t(0x102030 * (row * 8 + column + 1)) & 0xFFFFFF, int16_t(column * 40),
                         int16_t(row * 40), 40, 40);
    struct Case {
        XcbScreenReader::PartReads partReads;
        std::optional<ScreenRect> area;
    };
    const Case cases[] = {{XcbScreenReader::PartReads::inPlace, std::nullopt},
                          {XcbScreenReader::PartReads::wholeRows, std::nullopt},
                          {XcbScreenReader::PartReads::inPlace, ScreenRect{64, 30, 200, 180}},
                          {XcbScreenReader::PartReads::wholeRows, ScreenRect{64, 30, 200, 180}}};
    // A narrow column the height of the screen, a small square, a band across, one corner.
    const ScreenRect drawings[] = {{100, 0, 12, 240}, {150, 90, 9, 7}, {0, 120, 320, 20}, {300, 220, 20, 20}};
    for (const auto& c : cases) {
        const bool inPlace = c.partReads == XcbScreenReader::PartReads::inPlace;
        SCOPED_TRACE(std::string(inPlace ? "in place" : "whole rows") + (c.area ? ", an area" : ""));
        const ScreenRect area = c.area.value_or(ScreenRect{0, 0, 320, 240});
        const std::string name = c.area ? CaptureArea{server.display(), area}.name() : server.display();
        std::string error;
        auto reader = XcbScreenReader::open(name, error, c.partReads);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->readsPartsInPlace(), inPlace); // Xvfb shares pixmaps
        auto slotPixels = [&](int slot) {
            std::vector<uint32_t> out(size_t(area.width) * size_t(area.height));
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x) {
                    uint32_t value = 0;
                    std::memcpy(&value,
                                reader->pixels(slot) + size_t(y) * size_t(reader->stride()) + size_t(x) * 4,
                                4);
                    out[size_t(y) * size_t(area.width) + size_t(x)] = value & 0xFFFFFF;
                }
            return out;
        };
        std::vector<ScreenRect> changed;
        for (int slot = 0; slot < XcbScreenReader::kSlots; ++slot) {
            ASSERT_TRUE(reader->read(slot, changed, error)) << error;
            EXPECT_EQ(slotPixels(slot), painter.pixels(area));
        }
        // A stray mark where nothing is drawn later: parts that did not change are not read again
        // (read as whole rows, the full-height column takes in every row).
        if (inPlace) reader->pixels(0)[0] = 0x5A;
        // The caller drew over a part of slot 1 (as the pointer is): it is read again.
        std::memset(reader->pixels(1) + size_t(40) * size_t(reader->stride()), 0x77,
                    size_t(reader->stride()));
        reader->drewOver(1, {0, 40, area.width, 1});
        int slot = 0;
        for (size_t i = 0; i < std::size(drawings); ++i) {
            const auto& d = drawings[i];
            painter.fill(0xF0F0F0 - uint32_t(i) * 0x203010, int16_t(d.x), int16_t(d.y), uint16_t(d.width),
                         uint16_t(d.height));
            ASSERT_TRUE(reader->read(slot, changed, error)) << error;
            auto expected = painter.pixels(area);
            if (inPlace && slot == 0) expected[0] = (expected[0] & 0xFFFF00) | 0x5A;
            EXPECT_EQ(slotPixels(slot), expected) << "after drawing " << i << " into slot " << slot;
            slot = (slot + 1) % XcbScreenReader::kSlots;
        }
        if (inPlace) {
            EXPECT_EQ(reader->pixels(0)[0], 0x5A) << "an unchanged part was read again";
        }
    }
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
