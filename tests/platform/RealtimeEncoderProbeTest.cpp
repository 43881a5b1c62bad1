// The real-time encoder probe on a made-up encoder service: what it answers for each kind of
// encoder, that it measures once, that a stored figure serves while a new run is under way, and
// that runs give way to streams.
#include "platform/RealtimeEncoderProbe.h"
#include "platform/AtomicFile.h"
#include "testing/ProbeRuns.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace lumivane;

namespace {

enum class Kind { hardware, fast, slow, none };

class ProbeFactory : public VideoEncoderFactory {
public:
    Kind h264 = Kind::fast, hevc = Kind::fast;
    double fastRate = 200, slowRate = 40;
    bool holdRuns = false;

    std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings&, VideoEncoder::OutputHandler,
                                              std::string& error) override {
        error = "not here";
        return nullptr;
    }
    bool canEncode(VideoCodec codec, int, int) override { return kind(codec) != Kind::none; }
    std::string encoderName(VideoCodec codec, int, int) override {
        switch (kind(codec)) {
        case Kind::hardware:
            return codec == VideoCodec::hevc ? "hevc_vaapi" : "h264_vaapi";
        case Kind::none:
            return "";
        default:
            return codec == VideoCodec::hevc ? "libx265" : "libx264";
        }
    }
    std::optional<double> measureRate(const VideoEncoderSettings& settings, int frames,
                                      std::chrono::milliseconds longest,
                                      const std::function<bool()>& stop) override {
        std::unique_lock lock(mutex);
        ++runs;
        startedWhileStreaming = startedWhileStreaming || streaming;
        lastFrames = frames;
        lastLongest = longest;
        released.notify_all();
        // A held run asks whether to stop as a real one does between its frames.
        while (holdRuns) {
            if (stop && stop()) {
                ++stopped;
                released.notify_all();
                return std::nullopt;
            }
            released.wait_for(lock, std::chrono::milliseconds(5));
        }
        return kind(settings.codec) == Kind::slow ? slowRate : fastRate;
    }

    void release() {
        {
            std::lock_guard lock(mutex);
            holdRuns = false;
        }
        released.notify_all();
    }
    int runCount() {
        std::lock_guard lock(mutex);
        return runs;
    }
    void waitUntil(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex);
        released.wait(lock, condition);
    }

    std::mutex mutex;
    std::condition_variable released;
    int runs = 0, lastFrames = 0, stopped = 0;
    // A stream encoded in software is live, as the probe is told.
    std::atomic<bool> streaming{false};
    bool startedWhileStreaming = false;
    std::chrono::milliseconds lastLongest{0};

private:
    Kind kind(VideoCodec codec) const { return codec == VideoCodec::hevc ? hevc : h264; }
};

class RealtimeProbe : public ::testing::Test {
protected:
    void TearDown() override {
        factory->release();
        std::filesystem::remove_all(folder);
    }
    std::unique_ptr<RealtimeEncoderProbe> makeProbe(const std::string& machine = "test machine") {
        RealtimeEncoderProbe::Options options;
        options.encoders = factory;
        options.store = folder / "encoder-rates.json";
        options.machine = machine;
        options.streaming = [factory = factory] { return factory->streaming.load(); };
        return std::make_unique<RealtimeEncoderProbe>(options);
    }

    std::shared_ptr<ProbeFactory> factory = std::make_shared<ProbeFactory>();
    // Per test process: cases run in parallel, each under a temporary folder of its own.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumivane-probe-test-" + std::to_string(::getpid()));
};

} // namespace

TEST_F(RealtimeProbe, AnswersForEachKindOfEncoderAndMeasuresEachCodecAndSizeOnce) {
    struct Row {
        Kind kind;
        VideoCodec codec;
        bool beforeTheRun; // nothing stored yet
        bool afterTheRun;
        int runs;
    };
    const Row rows[] = {
        {Kind::hardware, VideoCodec::hevc, true, true, 0}, {Kind::hardware, VideoCodec::h264, true, true, 0},
        {Kind::fast, VideoCodec::hevc, false, true, 1},    {Kind::fast, VideoCodec::h264, true, true, 1},
        {Kind::slow, VideoCodec::hevc, false, false, 1},   {Kind::slow, VideoCodec::h264, true, false, 1},
        {Kind::none, VideoCodec::hevc, false, false, 0},   {Kind::none, VideoCodec::h264, false, false, 0},
    };
    for (const auto& row : rows) {
        std::filesystem::remove_all(folder);
        factory->h264 = factory->hevc = row.kind;
        factory->runs = 0;
        factory->holdRuns = true;
        auto probe = makeProbe();
        const std::string what =
            std::string(videoCodecName(row.codec)) + " kind " + std::to_string(int(row.kind));
        EXPECT_EQ(probe->canEncodeInRealTime(row.codec, 2560, 1440, 60), row.beforeTheRun) << what;
        factory->release();
        ASSERT_TRUE(testkit::probeRunsEnd(*probe, {row.codec}, 2560, 1440)) << what;
        // 40 fps is short of 60 × 1.25; 200 is well past it.
        EXPECT_EQ(probe->canEncodeInRealTime(row.codec, 2560, 1440, 60), row.afterTheRun) << what;
        EXPECT_EQ(probe->canEncode(row.codec, 2560, 1440), row.kind != Kind::none) << what;
        // The second answer comes without another run; the run was about 30 frames.
        EXPECT_EQ(factory->runCount(), row.runs) << what;
        EXPECT_EQ(probe->runsStarted(), row.runs) << what;
        if (row.runs) {
            EXPECT_EQ(factory->lastFrames, RealtimeEncoderProbe::kFrames) << what;
            // No longer than 30 frames take at 60 × 1.25 fps.
            EXPECT_EQ(factory->lastLongest, std::chrono::milliseconds(400)) << what;
        }
    }
    // The margin is on the stream's own rate: 40 fps keeps a 30 fps stream.
    factory->h264 = factory->hevc = Kind::slow;
    auto probe = makeProbe();
    probe->canEncodeInRealTime(VideoCodec::hevc, 1920, 1080, 30);
    ASSERT_TRUE(testkit::probeRunsEnd(*probe, {VideoCodec::hevc}, 1920, 1080));
    EXPECT_TRUE(probe->canEncodeInRealTime(VideoCodec::hevc, 1920, 1080, 30));
    EXPECT_FALSE(probe->canEncodeInRealTime(VideoCodec::hevc, 1920, 1080, 48));
}

TEST_F(RealtimeProbe, TheStoredFigureServesWhileANewRunIsUnderWayAndOnlyOnTheSameMachine) {
    factory->hevc = Kind::fast;
    {
        auto first = makeProbe();
        first->figures(VideoCodec::hevc, 3840, 2160);
        ASSERT_TRUE(testkit::probeRunsEnd(*first, {VideoCodec::hevc}, 3840, 2160));
    }
    ASSERT_TRUE(std::filesystem::exists(folder / "encoder-rates.json"));

    // The next process finds the fast figure while its own run, which will find it slow, goes on.
    factory->hevc = Kind::slow;
    factory->holdRuns = true;
    auto second = makeProbe();
    auto figures = second->figures(VideoCodec::hevc, 3840, 2160);
    EXPECT_TRUE(figures.running);
    EXPECT_FALSE(figures.measuredHere);
    EXPECT_EQ(figures.measuredRate, 200.0);
    EXPECT_TRUE(second->canEncodeInRealTime(VideoCodec::hevc, 3840, 2160, 60));
    factory->release();
    ASSERT_TRUE(testkit::probeRunsEnd(*second, {VideoCodec::hevc}, 3840, 2160));
    figures = second->figures(VideoCodec::hevc, 3840, 2160);
    EXPECT_TRUE(figures.measuredHere);
    EXPECT_EQ(figures.measuredRate, 40.0);
    EXPECT_FALSE(second->canEncodeInRealTime(VideoCodec::hevc, 3840, 2160, 60));
    EXPECT_EQ(factory->runCount(), 2);

    // Another machine (CPU, cores or libraries) does not take this one's figures.
    factory->holdRuns = true;
    auto elsewhere = makeProbe("another machine");
    EXPECT_FALSE(elsewhere->figures(VideoCodec::hevc, 3840, 2160).measuredRate);
    factory->release();
    ASSERT_TRUE(testkit::probeRunsEnd(*elsewhere, {VideoCodec::hevc}, 3840, 2160));

    // A damaged store is outside input: ignored, then written afresh.
    writeFileAtomically(folder / "encoder-rates.json", std::string(R"({"machine": 5, "rates": [1]})"), 0600);
    factory->holdRuns = true;
    auto damaged = makeProbe();
    EXPECT_FALSE(damaged->figures(VideoCodec::hevc, 3840, 2160).measuredRate);
    factory->release();
    ASSERT_TRUE(testkit::probeRunsEnd(*damaged, {VideoCodec::hevc}, 3840, 2160));
    EXPECT_EQ(makeProbe()->figures(VideoCodec::hevc, 3840, 2160).measuredRate, 40.0);
}

TEST_F(RealtimeProbe, ARunWaitsWhileAStreamIsLiveAndIsDoneAgainWhenAStreamStartedDuringIt) {
    auto probe = makeProbe();
    // Asked while a stream is encoded: the run waits for its end.
    factory->streaming = true;
    EXPECT_TRUE(probe->figures(VideoCodec::h264, 1920, 1080).running);
    factory->streaming = false;
    ASSERT_TRUE(testkit::probeRunsEnd(*probe, {VideoCodec::h264}, 1920, 1080));
    EXPECT_EQ(factory->runCount(), 1);

    // A stream that starts during a run ends it; the run is done again after the stream.
    factory->holdRuns = true;
    probe->figures(VideoCodec::hevc, 3840, 2160);
    factory->waitUntil([&] { return factory->runs == 2; });
    factory->streaming = true;
    factory->waitUntil([&] { return factory->stopped == 1; });
    auto figures = probe->figures(VideoCodec::hevc, 3840, 2160);
    EXPECT_TRUE(figures.running);
    EXPECT_FALSE(figures.measuredHere);
    factory->release();
    factory->streaming = false;
    ASSERT_TRUE(testkit::probeRunsEnd(*probe, {VideoCodec::hevc}, 3840, 2160));
    figures = probe->figures(VideoCodec::hevc, 3840, 2160);
    EXPECT_TRUE(figures.measuredHere);
    EXPECT_EQ(figures.measuredRate, 200.0);
    EXPECT_EQ(factory->runCount(), 3);
    EXPECT_FALSE(factory->startedWhileStreaming);
}

TEST_F(RealtimeProbe, TheMachineKeyNamesCpuCoresAndLibraries) {
    const auto machine = RealtimeEncoderProbe::thisMachine();
    EXPECT_NE(machine.find(" cores | libavcodec "), std::string::npos) << machine;
}

// The store is outside input: nested (50,000 levels with this machine's line, which once
// overflowed the stack), far past its size or not JSON, it is moved aside as the settings file is,
// the probe measures again and writes one flat object.
TEST_F(RealtimeProbe, AnUnusableStoreIsMovedAsideAndMeasuredAgain) {
    const auto store = folder / "encoder-rates.json";
    const std::string machine = R"({"machine": "test machine", )";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"nested", machine + R"("x": )" + std::string(50000, '[') + std::string(50000, ']') + "}"},
        {"huge", machine + R"("x": ")" + std::string(20 << 20, 'a') + "\"}"},
        {"not JSON", "{ not json"},
        {"the old nested layout", machine + R"("rates": {"k": {"fps": 200}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(writeFileAtomically(store, c.text, 0600));
        factory->hevc = Kind::fast;
        factory->runs = 0;
        factory->holdRuns = true;
        auto probe = makeProbe();
        EXPECT_FALSE(probe->figures(VideoCodec::hevc, 3840, 2160).measuredRate); // nothing taken from it
        factory->release();
        ASSERT_TRUE(testkit::probeRunsEnd(*probe, {VideoCodec::hevc}, 3840, 2160));
        EXPECT_EQ(factory->runCount(), 1);
        auto kept = readWholeFile(std::filesystem::path(store) += ".corrupt.1");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size(), c.text.size());

        auto written = readWholeFile(store);
        ASSERT_TRUE(written);
        const auto json = nlohmann::json::parse(written->begin(), written->end());
        EXPECT_EQ(json["machine"], "test machine");
        for (const auto& [key, value] : json.items())
            EXPECT_FALSE(value.is_structured()) << key;
        EXPECT_EQ(makeProbe()->figures(VideoCodec::hevc, 3840, 2160).measuredRate, 200.0);
    }
}
