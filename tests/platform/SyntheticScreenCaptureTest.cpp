// The synthetic capture that session tests stand on: statuses, sizes and layouts, the time code,
// and the controls a test steers it with.
#include "platform/sim/SyntheticScreenCapture.h"
#include "platform/CaptureTimeCode.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <condition_variable>
#include <mutex>

namespace lumivane {
namespace {

using namespace std::chrono_literals;

struct Deliveries {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CaptureFrameStatus> statuses;
    std::vector<std::string> errors;
    VideoFrame last;

    ScreenCaptureOutput output(std::shared_ptr<SerialQueue> queue) {
        ScreenCaptureOutput out;
        out.queue = std::move(queue);
        out.onFrame = [this](CaptureFrameStatus status, const VideoFrame& frame) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            if (frame) last = frame;
            changed.notify_all();
        };
        out.onStopWithError = [this](const std::string& error) {
            std::lock_guard lock(mutex);
            errors.push_back(error);
        };
        return out;
    }
    bool waitFor(CaptureFrameStatus status, size_t total) {
        std::unique_lock lock(mutex);
        return changed.wait_for(
            lock, 30s, [&] { return size_t(std::count(statuses.begin(), statuses.end(), status)) >= total; });
    }
};

class SyntheticLayoutTest : public testing::TestWithParam<VideoPixelFormat> {};

TEST_P(SyntheticLayoutTest, DeliversMovingFramesAtTheAskedSizeWithTheirCaptureTime) {
    SyntheticScreenCapture capture;
    Deliveries deliveries;
    ScreenCaptureConfiguration configuration;
    configuration.width = 320;
    configuration.height = 180;
    configuration.pixelFormat = GetParam();
    configuration.minimumFrameInterval = 5ms;
    auto stream =
        capture.makeStream(configuration, deliveries.output(std::make_shared<SerialQueue>("synthetic")));
    std::string error;
    ASSERT_TRUE(stream->start(error)) << error;
    ASSERT_TRUE(deliveries.waitFor(CaptureFrameStatus::complete, 3));
    stream->stop();

    std::lock_guard lock(deliveries.mutex);
    EXPECT_EQ(deliveries.statuses.front(), CaptureFrameStatus::started);
    EXPECT_EQ(deliveries.statuses.back(), CaptureFrameStatus::stopped);
    const auto& frame = deliveries.last;
    EXPECT_EQ(frame.width(), 320);
    EXPECT_EQ(frame.height(), 180);
    EXPECT_EQ(frame.format(), GetParam());
    if (GetParam() != VideoPixelFormat::bgra) {
        const auto code =
            CaptureTimeCode::readLuma(frame.picture->data[0], frame.picture->linesize[0], 320, 180);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, uint64_t(frame.captureTime.count() / 1000) & ((uint64_t(1) << 48) - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SyntheticLayoutTest,
                         testing::Values(VideoPixelFormat::nv12, VideoPixelFormat::yuv420p,
                                         VideoPixelFormat::bgra));

TEST(SyntheticScreenCaptureTest, TestsPauseItFailItsStartAndStopItWithAnError) {
    SyntheticScreenCapture capture;
    ScreenCaptureConfiguration configuration;
    configuration.width = 64;
    configuration.height = 64;
    configuration.minimumFrameInterval = 2ms;
    configuration.style = CaptureStreamStyle::displayStream;

    capture.setStartError("no display");
    Deliveries refused;
    std::string error;
    EXPECT_FALSE(capture.makeStream(configuration, refused.output(nullptr))->start(error));
    EXPECT_EQ(error, "no display");
    capture.setStartError("");

    capture.setPaused(true);
    Deliveries deliveries;
    auto stream = capture.makeStream(configuration, deliveries.output(nullptr));
    ASSERT_TRUE(stream->start(error)) << error;
    ASSERT_TRUE(deliveries.waitFor(CaptureFrameStatus::idle, 2));
    capture.setPaused(false);
    ASSERT_TRUE(deliveries.waitFor(CaptureFrameStatus::complete, 1));
    capture.stopStreamsWithError("display went away");
    ASSERT_TRUE(deliveries.waitFor(CaptureFrameStatus::stopped, 1));
    stream->stop();

    std::lock_guard lock(deliveries.mutex);
    // The display-stream style has no started status.
    EXPECT_EQ(deliveries.statuses.front(), CaptureFrameStatus::idle);
    EXPECT_EQ(std::count(deliveries.statuses.begin(), deliveries.statuses.end(), CaptureFrameStatus::stopped),
              1);
    EXPECT_EQ(deliveries.statuses.back(), CaptureFrameStatus::stopped);
    EXPECT_EQ(deliveries.errors, std::vector<std::string>{"display went away"});
}

TEST(SyntheticScreenCaptureTest, ACaptureHeldUpByItsConsumerSkipsInsteadOfQueueing) {
    SyntheticScreenCapture capture;
    ScreenCaptureConfiguration configuration;
    configuration.width = 64;
    configuration.height = 64;
    configuration.minimumFrameInterval = 2ms;
    configuration.queueDepth = 2;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<VideoFrame> held;
    ScreenCaptureOutput output;
    output.onFrame = [&](CaptureFrameStatus status, const VideoFrame& frame) {
        std::lock_guard lock(mutex);
        if (status == CaptureFrameStatus::complete) held.push_back(frame);
        changed.notify_all();
    };
    auto stream = capture.makeStream(configuration, output);
    std::string error;
    ASSERT_TRUE(stream->start(error)) << error;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return held.size() == 2; }));
    }
    // Every picture is held: ticks go by without frames.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (stream->counters().skippedQueueFull < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_GE(stream->counters().skippedQueueFull, 3);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(held.size(), 2u);
        held.clear(); // the pictures go back to the capture
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 30s, [&] { return !held.empty(); }));
    lock.unlock();
    stream->stop();
}

} // namespace
} // namespace lumivane
