// The two capture paths on a scripted capture service: their stream settings per preset, the
// routing of deliveries into the pipeline and its capture health, and the stream's own stop.
#include "PipelineTestKit.h"

#include "link/KGMonitorRecords.h"
#include "link/QELSecureLink.h"
#include "platform/sim/FakeClock.h"
#include "session/KGDirectDisplayStreamCapture.h"
#include "session/KGScreenCaptureKitCapture.h"
#include "session/KGVideoPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <thread>

using namespace lumivane;
using namespace lumivane::pipelinetest;
using namespace std::chrono_literals;
using P = KGDisplayCapturePreset;
using State = KGCaptureHealth::State;

namespace {

// Remembers the streams it made; the test delivers into them.
class ScriptedCapture : public ScreenCapture {
public:
    struct Made {
        ScreenCaptureConfiguration configuration;
        ScreenCaptureOutput output;
        std::mutex mutex;
        std::condition_variable changed;
        bool stopped = false;
    };

    class Stream : public ScreenCaptureStream {
    public:
        explicit Stream(std::shared_ptr<Made> made) : made_(std::move(made)) {}
        ~Stream() override { stop(); }
        bool start(std::string&) override { return true; }
        void stop() override {
            std::lock_guard lock(made_->mutex);
            if (made_->stopped) return;
            made_->stopped = true;
            if (made_->output.onFrame)
                made_->output.queue->sync(
                    [&] { made_->output.onFrame(CaptureFrameStatus::stopped, VideoFrame{}); });
            made_->changed.notify_all();
        }
        Counters counters() const override { return {}; }
        const ScreenCaptureConfiguration& configuration() const override { return made_->configuration; }

    private:
        std::shared_ptr<Made> made_;
    };

    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override {
        auto made = std::make_shared<Made>();
        made->configuration = configuration;
        made->output = std::move(output);
        streams.push_back(made);
        return std::make_unique<Stream>(made);
    }

    void deliver(size_t index, CaptureFrameStatus status, const VideoFrame& frame) {
        auto& output = streams.at(index)->output;
        output.queue->sync([&] { output.onFrame(status, frame); });
    }
    bool waitStopped(size_t index) {
        auto& made = *streams.at(index);
        std::unique_lock lock(made.mutex);
        return made.changed.wait_for(lock, 10s, [&] { return made.stopped; });
    }

    std::vector<std::shared_ptr<Made>> streams;
};

std::chrono::nanoseconds perSecond(int n) {
    return std::chrono::nanoseconds(1'000'000'000 / n);
}

} // namespace

TEST(CaptureSettings, DirectStreamPerPreset) {
    unsetenv("QD");
    struct Row {
        P preset;
        std::chrono::nanoseconds minimum;
        int64_t depth;
        int width, height;
    };
    const Row rows[] = {{P::standard1440p, perSecond(30), 3, 2560, 1440},
                        {P::native5k, perSecond(96), 5, 5120, 2880},
                        {P::smooth1440p60, perSecond(120), 5, 2560, 1440}};
    for (const auto& row : rows) {
        const auto config =
            KGDirectDisplayStreamCapture::configuration(":5", row.preset, true, VideoPixelFormat::nv12);
        EXPECT_EQ(config.minimumFrameInterval, row.minimum) << rawValue(row.preset);
        EXPECT_EQ(config.queueDepth, row.depth) << rawValue(row.preset);
        EXPECT_EQ(config.width, row.width);
        EXPECT_EQ(config.height, row.height);
        EXPECT_EQ(config.style, CaptureStreamStyle::displayStream);
        EXPECT_EQ(config.display, ":5");
    }
    setenv("QD", "8", 1);
    EXPECT_EQ(
        KGDirectDisplayStreamCapture::configuration(":5", P::standard1440p, true, VideoPixelFormat::nv12)
            .queueDepth,
        8);
    unsetenv("QD");
}

TEST(CaptureSettings, ScreenCaptureKitStreamAndItsSwitches) {
    KGScreenCaptureKitRequest request;
    request.preset = P::native5k;
    request.bgra = true;
    request.rawNV12 = true;
    request.yuvFormat = VideoPixelFormat::yuv420p;
    request.hidesPointer = true;
    auto config = screenCaptureKitConfiguration(request);
    EXPECT_EQ(config.pixelFormat, VideoPixelFormat::nv12); // raw frames win over BGRA
    EXPECT_FALSE(config.showsCursor);
    EXPECT_TRUE(config.scalesToFit);
    EXPECT_EQ(config.minimumFrameInterval, perSecond(96));
    EXPECT_EQ(config.width, 5120);
    EXPECT_EQ(config.style, CaptureStreamStyle::screenCaptureKit);
    request.rawNV12 = false;
    EXPECT_EQ(screenCaptureKitConfiguration(request).pixelFormat, VideoPixelFormat::bgra);
    request.bgra = false;
    request.preset = P::standard1080p;
    config = screenCaptureKitConfiguration(request);
    EXPECT_EQ(config.pixelFormat, VideoPixelFormat::yuv420p);
    EXPECT_EQ(config.minimumFrameInterval, perSecond(30));
    EXPECT_FALSE(config.capturesAudio);

    EXPECT_TRUE(qelSCKUsesBGRA({{"QEL_SCK_BGRA", "1"}}));
    EXPECT_FALSE(qelSCKUsesBGRA({{"QEL_SCK_BGRA", "true"}}));
    EXPECT_FALSE(qelSCKUsesBGRA({}));
    KGMonitorDisplayProfile profile;
    profile.supportsRawNV12 = true;
    EXPECT_TRUE(rawNV12Enabled(profile, {{"RAW", "TRUE"}}));
    EXPECT_TRUE(rawNV12Enabled(profile, {{"RAW", "1"}}));
    EXPECT_FALSE(rawNV12Enabled(profile, {{"RAW", "yes"}}));
    profile.supportsRawNV12 = std::nullopt;
    EXPECT_FALSE(rawNV12Enabled(profile, {{"RAW", "1"}}));

    const auto noDisplay =
        captureErrorStatus("no virtual SCDisplay available (target=7 1920x1080)", "formatted");
    EXPECT_EQ(noDisplay, KGDisplaySenderStatusState::noShareableDisplay(
                             "no virtual SCDisplay available (target=7 1920x1080)"));
    EXPECT_EQ(captureErrorStatus("the stream failed", "Capture failed: the stream failed"),
              KGDisplaySenderStatusState::captureDesktopError("Capture failed: the stream failed"));
}

class CapturePaths : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MPVP", "64", 1);
        previous = ScreenCapture::setCurrent(capture);
        KGVideoPipeline::Configuration config;
        config.preset = P::smooth1080p60;
        config.connection = link;
        config.queue = queue;
        config.encoders = encoders;
        pipeline = KGVideoPipeline::make(config);
        ASSERT_TRUE(pipeline->startSync());
    }
    void TearDown() override {
        pipeline->stopSync();
        ScreenCapture::setCurrent(previous);
        unsetenv("MPVP");
    }

    FakeClock clock;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("qv.kgmonitor.sender.pipeline", clock);
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<QELSecureLink> link = std::make_shared<QELSecureLink>(transport, true, nullptr, clock);
    std::shared_ptr<FakeEncoderFactory> encoders = std::make_shared<FakeEncoderFactory>();
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    std::shared_ptr<ScreenCapture> previous;
    std::shared_ptr<KGVideoPipeline> pipeline;
};

TEST_F(CapturePaths, DirectStreamDeliveriesReachThePipelineAndItsHealth) {
    auto direct = KGDirectDisplayStreamCapture::make(pipeline);
    ASSERT_TRUE(direct->start(":5", 7, P::smooth1080p60, false));
    EXPECT_FALSE(capture->streams[0]->configuration.showsCursor);
    EXPECT_EQ(capture->streams[0]->output.queue, queue);

    capture->deliver(0, CaptureFrameStatus::idle, VideoFrame{});
    EXPECT_EQ(pipeline->captureHealth().idleCount, 1u);
    EXPECT_EQ(pipeline->captureHealth().state, State::idle);
    EXPECT_EQ(encoders->submittedCount(), 0u);

    capture->deliver(0, CaptureFrameStatus::complete, picture(64, 36, 1500s, 1));
    EXPECT_EQ(pipeline->captureHealth().state, State::active);
    EXPECT_EQ(pipeline->captureHealth().frameCount, 1u);
    ASSERT_EQ(encoders->submittedCount(), 1u);
    EXPECT_EQ(encoders->control->submitted[0].captureTime, 1500s); // its display time

    // The stream stops by itself: the health says stopped and the stream is let go.
    capture->deliver(0, CaptureFrameStatus::stopped, VideoFrame{});
    EXPECT_EQ(pipeline->captureHealth().state, State::stopped);
    EXPECT_TRUE(pipeline->captureHealth().shouldRestart(0, 8));
    EXPECT_FALSE(direct->isRunning());
    EXPECT_TRUE(capture->waitStopped(0));
    direct->stop(); // nothing left to stop

    // A stop keeps the object until the stream has stopped; later deliveries do nothing.
    ASSERT_TRUE(direct->start(":5", 7, P::smooth1080p60, true));
    std::weak_ptr<KGDirectDisplayStreamCapture> weak = direct;
    direct->stop();
    direct.reset();
    EXPECT_TRUE(capture->waitStopped(1));
    for (int i = 0; i < 1000 && !weak.expired(); ++i)
        std::this_thread::sleep_for(5ms); // the stop finishes on a thread of its own
    EXPECT_TRUE(weak.expired());
    const auto frames = pipeline->captureHealth().frameCount;
    if (capture->streams[1]->output.onFrame)
        capture->deliver(1, CaptureFrameStatus::complete, picture(64, 36, 1600s, 2));
    EXPECT_EQ(pipeline->captureHealth().frameCount, frames);
}

TEST_F(CapturePaths, ScreenCaptureKitDeliveriesPassOnlyPicturesToTheEncoder) {
    auto delegate = std::make_shared<KGCaptureDelegate>();
    std::vector<State> statuses;
    int audio = 0;
    std::string stopError;
    delegate->onFrameStatus = [&](State state) {
        statuses.push_back(state);
        pipeline->observeCaptureStatus(state);
    };
    delegate->onFrame = [&](const VideoFrame& frame) { pipeline->encode(frame); };
    delegate->onAudio = [&](const CapturedAudio&) { ++audio; };
    delegate->onError = [&](const std::string& error) { stopError = error; };
    auto stream = capture->makeStream({}, delegate->output(queue, true));

    capture->deliver(0, CaptureFrameStatus::started, VideoFrame{});
    capture->deliver(0, CaptureFrameStatus::idle, picture(64, 36, 1s, 1));
    capture->deliver(0, CaptureFrameStatus::suspended, VideoFrame{});
    capture->deliver(0, CaptureFrameStatus::complete, picture(64, 36, 2s, 2));
    EXPECT_EQ(statuses, (std::vector<State>{State::active, State::idle, State::suspended, State::active}));
    EXPECT_EQ(encoders->submittedCount(), 1u);
    EXPECT_EQ(pipeline->captureHealth().state, State::active);

    auto& output = capture->streams[0]->output;
    const float samples[4] = {};
    queue->sync([&] { output.onAudio(CapturedAudio{samples}); });
    queue->sync([&] { output.onStopWithError("display gone"); });
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(stopError, "display gone");

    // Once the delegate is released, the stream's deliveries go nowhere.
    delegate.reset();
    capture->deliver(0, CaptureFrameStatus::complete, picture(64, 36, 3s, 3));
    EXPECT_EQ(encoders->submittedCount(), 1u);
    stream.reset();
}

// The session drops the delegate's closures on its own thread while the capture queue may be in
// the middle of one: the drop waits for that delivery, and nothing is delivered after it.
TEST_F(CapturePaths, DetachingTheDelegateWaitsForADeliveryUnderWay) {
    auto delegate = std::make_shared<KGCaptureDelegate>();
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, release = false;
    std::atomic<int> statuses{0};
    delegate->onFrameStatus = [&, keep = pipeline](State) {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        keep->captureHealth(); // the closure's own capture is still alive here
        ++statuses;
    };
    auto stream = capture->makeStream({}, delegate->output(queue, false));
    std::thread delivering([&] { capture->deliver(0, CaptureFrameStatus::complete, VideoFrame{}); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; }));
    }
    std::atomic<bool> detached{false};
    std::thread detaching([&] {
        delegate->detach();
        detached = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(detached) << "the closure was dropped while it ran";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    delivering.join();
    detaching.join();
    EXPECT_EQ(statuses, 1);

    capture->deliver(0, CaptureFrameStatus::complete, VideoFrame{});
    EXPECT_EQ(statuses, 1);
    stream.reset();
}
