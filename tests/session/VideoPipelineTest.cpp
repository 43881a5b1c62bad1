// The pipeline's packets, budget, surface times and statistics, with a fake encoder and a
// recording transport behind a plaintext link, on the fake clock.
#include "PipelineTestKit.h"

#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "link/QELSecureLink.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "session/KGDisplayCodecDecision.h"
#include "session/KGVideoPipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumivane;
using namespace lumivane::pipelinetest;
using namespace std::chrono_literals;

namespace {

class VideoPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("MPVP");
        unsetenv("MIFEF");
        UnifiedLog::setShared(log);
        UserDefaults::setStandard(defaults);
    }
    void TearDown() override {
        for (auto& pipeline : pipelines)
            pipeline->stopSync();
        queue->sync([] {});
    }

    std::shared_ptr<KGVideoPipeline> makePipeline(KGDisplayCapturePreset preset, uint32_t codecType,
                                                  bool ackSent = false) {
        KGVideoPipeline::Configuration config;
        config.preset = preset;
        config.codecType = codecType;
        config.connection = link;
        config.displayName = "Lumivane iMac";
        config.displayID = 9;
        config.onFirstFrame = [this] { ++firstFrames; };
        config.ackSent = ackSent;
        config.queue = queue;
        config.encoders = encoders;
        auto pipeline = KGVideoPipeline::make(config);
        pipelines.push_back(pipeline);
        return pipeline;
    }

    // One captured picture per call, each in its own turn of the queue (as captures deliver).
    void feed(const std::shared_ptr<KGVideoPipeline>& pipeline, int count, int fps,
              bool completeSends = true) {
        for (int i = 0; i < count; ++i) {
            const auto time = std::chrono::nanoseconds(int64_t(next++) * 1'000'000'000 / fps);
            queue->sync([&] { pipeline->encode(picture(64, 36, 1s + time, next)); });
            queue->sync([] {}); // the encoder's output hop
            if (completeSends) {
                transport->complete();
                queue->sync([] {}); // the completion's hop
            }
        }
    }

    std::vector<std::string> notes() {
        std::vector<std::string> lines;
        for (const auto& entry : log->all())
            if (entry.category == "qel") lines.push_back(entry.message);
        return lines;
    }

    FakeClock clock;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("qv.kgmonitor.sender.pipeline", clock);
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<QELSecureLink> link = std::make_shared<QELSecureLink>(transport, true, nullptr, clock);
    std::shared_ptr<FakeEncoderFactory> encoders = std::make_shared<FakeEncoderFactory>();
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::vector<std::shared_ptr<KGVideoPipeline>> pipelines;
    int firstFrames = 0;
    int64_t next = 0;
};

} // namespace

TEST_F(VideoPipeline, AcknowledgesOnceFirstAndSendsParameterSetsBeforeEveryKeyFrame) {
    encoders->control->keyEvery = 3;
    auto pipeline = makePipeline(KGDisplayCapturePreset::smooth1080p60, kCodecHEVC);
    ASSERT_TRUE(pipeline->startSync());
    EXPECT_EQ(encoders->control->lastSettings.codec, VideoCodec::hevc);
    EXPECT_EQ(encoders->control->lastSettings.width, 1920);
    feed(pipeline, 7, 60);
    EXPECT_EQ(transport->types(),
              (std::vector<uint8_t>{0x12, 0x20, 0x21, 0x21, 0x21, 0x20, 0x21, 0x21, 0x21, 0x20, 0x21}));
    EXPECT_EQ(firstFrames, 1);
    const auto packets = transport->packets();
    const auto ack = KGMonitorCreateSessionAck::decode(std::span(packets[0]).subspan(5));
    EXPECT_EQ(ack, (KGMonitorCreateSessionAck{true, "Lumivane iMac", 9}));
    EXPECT_EQ(packets[1][5], 2); // HEVC
    EXPECT_EQ(packets[1][6], 3); // VPS, SPS, PPS
    // Length-prefixed units, copied once into the frame packet.
    EXPECT_EQ(std::vector<uint8_t>(packets[2].begin() + 5, packets[2].begin() + 9),
              (std::vector<uint8_t>{0, 0, 0, 6}));
    EXPECT_EQ(packets[2].size(), 5u + 4 + 6 + 4 + 4);
    EXPECT_EQ(pipeline->sentFrames(), 7);
    pipeline->stopSync();

    // A restart on the same connection does not announce the picture again.
    auto restarted = makePipeline(KGDisplayCapturePreset::smooth1080p60, kCodecH264, true);
    ASSERT_TRUE(restarted->startSync());
    feed(restarted, 2, 60);
    const auto types = transport->types();
    EXPECT_EQ(std::vector<uint8_t>(types.begin() + 11, types.end()),
              (std::vector<uint8_t>{0x20, 0x21, 0x21}));
    EXPECT_EQ(transport->packets()[11][5], 1); // H.264
    EXPECT_EQ(firstFrames, 1);
}

TEST_F(VideoPipeline, WaitingPacketsAndABusyEncoderDropFramesByTheBudgetAndTheNewestGoesWhenThereIsRoom) {
    auto pipeline = makePipeline(KGDisplayCapturePreset::smooth1440p60, kCodecH264);
    ASSERT_TRUE(pipeline->startSync());
    // The link does not finish its sends: three frames go out; of the rest only the newest waits.
    feed(pipeline, 6, 60, false);
    auto snapshot = pipeline->diagnosticsSnapshotSync();
    EXPECT_EQ(snapshot.pending, 3);
    EXPECT_EQ(snapshot.captured, 6);
    EXPECT_EQ(snapshot.droppedPre, 2);
    EXPECT_EQ(encoders->submittedCount(), 3u);
    // Room on the link: the waiting picture, the sixth, goes; nothing queued behind it.
    transport->complete();
    queue->sync([] {});
    queue->sync([] {});
    EXPECT_EQ(encoders->submittedCount(), 4u);
    {
        std::lock_guard lock(encoders->control->mutex);
        EXPECT_EQ(encoders->control->submitted.back().sequence, 6);
    }
    transport->complete();
    queue->sync([] {});
    EXPECT_EQ(pipeline->diagnosticsSnapshotSync().pending, 0);

    // Frames inside the encoder count against the same limit.
    encoders->control->holdOutputs = true;
    feed(pipeline, 4, 60);
    snapshot = pipeline->diagnosticsSnapshotSync();
    EXPECT_EQ(snapshot.inFlight, 3);
    EXPECT_EQ(snapshot.droppedPre, 2);
    EXPECT_EQ(encoders->release(), 3u);
    queue->sync([] {});
    queue->sync([] {});
    snapshot = pipeline->diagnosticsSnapshotSync();
    EXPECT_EQ(snapshot.pending, 3);
    EXPECT_EQ(snapshot.droppedPacing, 0);
    EXPECT_EQ(snapshot.droppedPost, 0);

    // MPVP widens the budget; MPVP 0 still lets one frame through.
    setenv("MPVP", "0", 1);
    encoders->control->holdOutputs = false;
    transport->complete();
    queue->sync([] {});
    queue->sync([] {});
    transport->complete();
    queue->sync([] {});
    feed(pipeline, 3, 60, false);
    EXPECT_EQ(pipeline->diagnosticsSnapshotSync().pending, 1);
}

TEST_F(VideoPipeline, APictureAfterTheMinimumIntervalGoesAtOnceAnEarlyOneWaitsOnlyTheRest) {
    auto pipeline = makePipeline(KGDisplayCapturePreset::smooth1080p60, kCodecH264);
    ASSERT_TRUE(pipeline->startSync());
    const auto t0 = clock.uptime();
    auto capture = [&](std::chrono::nanoseconds at, int64_t sequence) {
        queue->sync([&] { pipeline->encode(picture(64, 36, t0 + at, sequence)); });
        queue->sync([] {});
        transport->complete();
        queue->sync([] {});
    };
    auto sent = [&] {
        std::lock_guard lock(encoders->control->mutex);
        std::vector<std::pair<int64_t, std::chrono::nanoseconds>> list;
        for (const auto& frame : encoders->control->submitted)
            list.emplace_back(frame.sequence, frame.captureTime - t0);
        return list;
    };
    capture(0ms, 1);
    // Two pictures within the minimum interval (7/16 of 1/60 s): the newer takes the older's place.
    capture(3ms, 2);
    capture(6ms, 3);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(pipeline->diagnosticsSnapshotSync().droppedPacing, 1);
    // It waits only for the rest of the interval and the grace for a newer one: until 11.5 ms.
    clock.advance(11ms);
    queue->sync([] {});
    EXPECT_EQ(sent().size(), 1u);
    clock.advance(1ms);
    queue->sync([] {});
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1], std::make_pair(int64_t(3), std::chrono::nanoseconds(6ms))); // its own capture time

    // After the interval a picture goes at once and supersedes a waiting one, which is never sent.
    capture(26ms, 4);
    capture(30ms, 5);
    capture(45ms, 6);
    EXPECT_EQ(sent().size(), 4u);
    EXPECT_EQ(sent()[2].first, 4);
    EXPECT_EQ(sent()[3].first, 6);
    clock.advance(100ms);
    queue->sync([] {});
    EXPECT_EQ(sent().size(), 4u);
    EXPECT_EQ(pipeline->diagnosticsSnapshotSync().droppedPacing, 2);

    // Stopping forgets a waiting picture.
    capture(47ms, 7);
    pipeline->stopSync();
    clock.advance(100ms);
    queue->sync([] {});
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(VideoPipeline, APictureTheBusyEncoderTurnsAwayWaitsForItsNextOutputAndANewerOneTakesItsPlace) {
    auto pipeline = makePipeline(KGDisplayCapturePreset::smooth1080p60, kCodecH264);
    ASSERT_TRUE(pipeline->startSync());
    const auto t0 = clock.uptime();
    auto capture = [&](std::chrono::nanoseconds at, int64_t sequence) {
        queue->sync([&] { pipeline->encode(picture(64, 36, t0 + at, sequence)); });
        queue->sync([] {});
    };
    auto sequences = [&] {
        std::lock_guard lock(encoders->control->mutex);
        std::vector<int64_t> list;
        for (const auto& frame : encoders->control->submitted)
            list.push_back(frame.sequence);
        return list;
    };
    encoders->control->holdOutputs = true;
    capture(0ms, 1); // the encoder works on it
    encoders->control->busy = true;
    capture(20ms, 2);
    capture(40ms, 3);
    EXPECT_EQ(encoders->control->turnedAway, 2);
    EXPECT_EQ(sequences(), std::vector<int64_t>{1});
    auto snapshot = pipeline->diagnosticsSnapshotSync();
    EXPECT_EQ(snapshot.droppedPre, 1); // picture 2, replaced by 3 while both waited
    EXPECT_EQ(snapshot.inFlight, 1);

    // Picture 1's output frees the encoder: the waiting picture goes at once.
    encoders->control->busy = false;
    EXPECT_EQ(encoders->release(), 1u);
    queue->sync([] {});
    EXPECT_EQ(sequences(), (std::vector<int64_t>{1, 3}));
    snapshot = pipeline->diagnosticsSnapshotSync();
    EXPECT_EQ(snapshot.inFlight, 1);
    EXPECT_EQ(snapshot.droppedPre, 1);
    EXPECT_EQ(snapshot.droppedPacing, 0);
}

TEST_F(VideoPipeline, DirectStreamTimeStampsAlwaysRise) {
    auto pipeline = makePipeline(KGDisplayCapturePreset::smooth1080p60, kCodecH264);
    setenv("MPVP", "64", 1);
    ASSERT_TRUE(pipeline->startSync());
    const std::vector<std::chrono::nanoseconds> displayTimes{0ns, 900s, 999s, 2000s, 2000s, 2000s + 20ms};
    for (auto time : displayTimes) {
        queue->sync([&] { pipeline->encodeDisplaySurface(picture(64, 36, time, 1), time); });
        queue->sync([] {});
    }
    const auto snapshot = pipeline->diagnosticsSnapshotSync();
    // 0 takes the clock's time (1000 s); 900 s and 999 s are stamped 1/600 s later and paced out;
    // the repeated 2000 s is stamped and paced out too.
    EXPECT_EQ(snapshot.captured, 6);
    EXPECT_EQ(snapshot.droppedPacing, 3);
    EXPECT_EQ(snapshot.ptsSeq, 3);
    std::lock_guard lock(encoders->control->mutex);
    const auto& submitted = encoders->control->submitted;
    ASSERT_EQ(submitted.size(), 3u);
    EXPECT_EQ(submitted[0].captureTime, clock.uptime());
    EXPECT_EQ(submitted[1].captureTime, 2000s);
    EXPECT_EQ(submitted[2].captureTime, 2000s + 20ms);
}

TEST_F(VideoPipeline, StatisticsLinesAndTheFiveKVerdictStreakOnTheFakeClock) {
    setenv("MPVP", "64", 1);
    encoders->control->failEvery = 6; // 500 of 600 frames come out
    auto pipeline = makePipeline(KGDisplayCapturePreset::native5k60Experimental, kCodecHEVC);
    ASSERT_TRUE(pipeline->startSync());
    auto window = [&] {
        feed(pipeline, 600, 60);
        clock.advance(10s);
        queue->sync([] {});
    };
    const std::string behind = "[qel] stream 10 s (native5k60Experimental): captured 60.0/s submitted 60.0/s "
                               "encoded 50.0/s sent 50.0/s encode p50 2.5 ms p95 2.5 ms";
    window();
    EXPECT_EQ(notes(), std::vector<std::string>{behind});
    EXPECT_FALSE(defaults->contains("qel.fiveK60FallsBehind"));

    window();
    EXPECT_EQ(defaults->boolValue("qel.fiveK60FallsBehind"), true);
    auto lines = notes();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "[qel] 5K 60: this computer's encoder falls behind; the Picture menu suggests Smooth · 4K 60");
    EXPECT_EQ(lines[2], behind);

    encoders->control->failEvery = 0;
    window();
    window();
    EXPECT_EQ(defaults->boolValue("qel.fiveK60FallsBehind"), false);
    lines = notes();
    ASSERT_EQ(lines.size(), 6u); // the verdict is noted only when it changes
    EXPECT_EQ(lines[3], "[qel] 5K 60: this computer's encoder keeps up; no suggestion in the Picture menu");

    // A firing after stop logs nothing.
    pipeline->stopSync();
    clock.advance(10s);
    queue->sync([] {});
    EXPECT_EQ(notes().size(), 6u);
}

TEST_F(VideoPipeline, AStartWithoutEncoderFailsAndRawFramesNeedNone) {
    encoders->control->refuse = true;
    auto pipeline = makePipeline(KGDisplayCapturePreset::smooth1080p60, kCodecH264);
    EXPECT_FALSE(pipeline->startSync());

    KGVideoPipeline::Configuration config;
    config.preset = KGDisplayCapturePreset::standard1080p;
    config.connection = link;
    config.usesRawNV12 = true;
    config.queue = queue;
    config.encoders = encoders;
    auto raw = KGVideoPipeline::make(config);
    pipelines.push_back(raw);
    ASSERT_TRUE(raw->startSync());
    queue->sync([&] { raw->encode(picture(64, 36, 1s, 1)); });
    const auto packets = transport->packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0][4], 0x12);
    EXPECT_EQ(packets[1][4], 0x22);
    const auto& frame = packets[1];
    EXPECT_EQ(frame[5], 1);
    EXPECT_EQ(*KGMonitorProtocol::readBE32(frame, 6), 64u);
    EXPECT_EQ(*KGMonitorProtocol::readBE32(frame, 10), 36u);
    const uint32_t lumaStride = *KGMonitorProtocol::readBE32(frame, 14);
    const uint32_t chromaStride = *KGMonitorProtocol::readBE32(frame, 18);
    EXPECT_GE(lumaStride, 64u);
    EXPECT_EQ(frame.size(), 5u + 17 + lumaStride * 36 + chromaStride * 18);
    // MPVP 0 drops every raw frame.
    setenv("MPVP", "0", 1);
    queue->sync([&] { raw->encode(picture(64, 36, 2s, 2)); });
    EXPECT_EQ(raw->diagnosticsSnapshotSync().droppedPre, 1);
}
