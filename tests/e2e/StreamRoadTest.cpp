// The sender's whole road over real loopback TCP against the project's own test receiver: a
// display session pairs, takes a 1920×1080 profile, makes its virtual display (an Xvfb server of
// its own), captures and encodes it, and the receiver decodes the stream in each codec; heartbeats
// arrive in order, the person's stop sends the teardown, and nothing is left running; nothing waits
// for a sound server that never answers; a receiver that falls silent ends the road with a failure.
#include "SenderStreamDemo.h"

#include "TestReceiver.h"
#include "platform/Keychain.h"
#include "platform/linux/XvfbDisplaySystem.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SimPowerAssertions.h"
#include "secure/qel_secure.h"
#include "testing/DroppedPackets.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/SilentSoundServer.h"
#include "testing/XvfbServer.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>

using namespace lumivane;
using namespace std::chrono_literals;
using demo::SenderStreamDemo;
using testreceiver::TestReceiver;
using testreceiver::TestReceiverOptions;

namespace {

constexpr uint64_t kEnoughFrames = 110;

class StreamRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        Keychain::setCurrent(std::make_shared<MemoryKeychain>());
        store = std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing");
    }
    void TearDown() override { Keychain::setCurrent(nullptr); }

    void startReceiver(bool hevcDecode, std::optional<uint64_t> closeAfterFrames = std::nullopt,
                       int width = 1920, int height = 1080) {
        TestReceiverOptions options;
        options.port = 0;
        options.profile.panelWidth = options.profile.captureWidth = width;
        options.profile.panelHeight = options.profile.captureHeight = height;
        options.profile.modeWidth = width;
        options.profile.modeHeight = height;
        options.profile.hiDPI = false;
        options.profile.supportsHEVCDecode = hevcDecode;
        options.script.closeAfterFrames = closeAfterFrames;
        options.onPicture = [this](const AVFrame& picture) {
            // The luma in the middle of the top-left quarter, where the mirror test paints.
            cornerLuma = picture.data[0][size_t(picture.height / 4) * size_t(picture.linesize[0]) +
                                         size_t(picture.width / 4)];
        };
        receiver = std::make_unique<TestReceiver>(options);
        ASSERT_TRUE(receiver->start());
    }

    SenderStreamDemo::Options roadOptions(double seconds, const std::string& mirror = {}) {
        SenderStreamDemo::Options options;
        options.port = receiver->port();
        options.streamSeconds = seconds;
        options.mirror = !mirror.empty();
        options.capture.displays =
            std::make_shared<XvfbDisplaySystem>(mirror); // empty: no display of the user's
        options.capture.power = power;
        options.typeCode = [this]() -> std::optional<std::string> { return receiver->offeredCode(); };
        return options;
    }

    // With `mirror`, the session mirrors that X display (the user's) at the preset's size.
    SenderStreamDemo::Result drive(KGDisplayCodecPreference codec, double seconds,
                                   uint64_t enough = kEnoughFrames, std::string mirror = {},
                                   KGDisplayCapturePreset preset = KGDisplayCapturePreset::smooth1080p60) {
        SenderStreamDemo::Options options = roadOptions(seconds, mirror);
        options.codecPreference = codec;
        options.preset = preset;
        std::optional<SenderStreamDemo::Result> result;
        {
            SenderStreamDemo road(options, store);
            road.run([&](const SenderStreamDemo::Result& r) { result = r; });
            const auto deadline = std::chrono::steady_clock::now() + 120s;
            // A loaded machine encodes slower: the stream runs until the receiver has enough, and
            // (a fast one streams them sooner than the heartbeat's interval) a heartbeat.
            while (!result && std::chrono::steady_clock::now() < deadline) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                const auto summary = receiver->summary();
                if (summary.decodedFrames >= enough && summary.heartbeats >= 1) road.stopNow();
            }
            EXPECT_TRUE(result) << "the road did not end";
            // The virtual display goes on the next main-loop turn after the stop.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        receiver->waitForClosedConnections(receiver->summary().connections, 5s);
        return result.value_or(SenderStreamDemo::Result{});
    }

    void expectDecodedStream(const char* format) {
        auto summary = receiver->summary();
        EXPECT_GE(summary.decodedFrames, 100u) << summary.toJsonLine();
        EXPECT_EQ(summary.decodedWidth, 1920);
        EXPECT_EQ(summary.decodedHeight, 1080);
        EXPECT_EQ(summary.decodedFormat, format);
        EXPECT_EQ(summary.decodeErrors, 0u);
        EXPECT_EQ(summary.acknowledgements, 1u);
        EXPECT_GE(summary.heartbeats, 1u);
        EXPECT_EQ(summary.heartbeatOutOfOrder, 0u);
        EXPECT_EQ(summary.teardownReceived, std::optional<std::string>("sender_user_stop"));
        EXPECT_EQ(summary.violationCount, 0u) << summary.toJsonLine();
        // Every Xvfb the session started has ended with it (servers are stopped off the main thread).
        EXPECT_TRUE(testkit::spinUntil([] { return testkit::xvfbChildren(getpid()).empty(); }));
    }

    std::shared_ptr<QELPairingStore> store;
    std::shared_ptr<SimPowerAssertions> power = std::make_shared<SimPowerAssertions>();
    std::unique_ptr<TestReceiver> receiver;
    std::atomic<int> cornerLuma{-1};
};

TEST_F(StreamRoad, StreamsH264ToTheReceiverAndEndsWithTheTeardown) {
    startReceiver(false);
    auto result = drive(KGDisplayCodecPreference::automatic, 40);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.streamed);
    EXPECT_TRUE(result.paired);
    EXPECT_EQ(result.codec, "H.264");
    EXPECT_NE(result.virtualDisplayID, 0u);
    expectDecodedStream("H.264");
    EXPECT_TRUE(power->held.empty()) << "the streaming activity outlived the stop";
}

TEST_F(StreamRoad, StreamsHEVCWhenTheReceiverDecodesIt) {
    startReceiver(true);
    // libx265 under the sanitizers on two busy cores encodes a few frames a second: the stream
    // runs until the receiver has enough, within the road's deadline.
    auto result = drive(KGDisplayCodecPreference::hevc, 110);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.codec, "HEVC");
    expectDecodedStream("HEVC");
}

TEST_F(StreamRoad, AMirrored2160pScreenStreamsAtItsOwnSizeWithTheCrisp2160pPreset) {
    testkit::XvfbServer screen;
    ASSERT_TRUE(screen.start(3840, 2160));
    {
        // White over the top-left quarter of an otherwise black screen.
        xcb_connection_t* c = xcb_connect(screen.display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(c), 0);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, root, 0, nullptr);
        for (const auto& [colour, area] : {std::pair<uint32_t, xcb_rectangle_t>{0x000000, {0, 0, 3840, 2160}},
                                           {0xFFFFFF, {0, 0, 1920, 1080}}}) {
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            xcb_poly_fill_rectangle(c, root, gc, 1, &area);
        }
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }
    startReceiver(false, std::nullopt, 3840, 2160);
    // The screen is still: one picture is all there is to stream.
    auto result = drive(KGDisplayCodecPreference::automatic, 60, 1, screen.display(),
                        KGDisplayCapturePreset::crisp2160p60);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.streamed);
    const auto summary = receiver->summary();
    EXPECT_GE(summary.decodedFrames, 1u);
    EXPECT_EQ(summary.decodedWidth, 3840);
    EXPECT_EQ(summary.decodedHeight, 2160);
    // The painted quarter is where it is on the screen: nothing was scaled or boxed.
    EXPECT_GT(cornerLuma.load(), 200) << summary.toJsonLine();
}

TEST_F(StreamRoad, AReceiverThatClosesMidStreamEndsTheSessionAndLeavesNothingRunning) {
    startReceiver(false, 60);
    auto result = drive(KGDisplayCodecPreference::automatic, 40);
    EXPECT_TRUE(result.streamed);
    EXPECT_NE(result.error, "");
    EXPECT_EQ(result.status.kind(), KGDisplaySenderStatusState::Case::receiverClosedConnection);
    EXPECT_TRUE(testkit::spinUntil([] { return testkit::xvfbChildren(getpid()).empty(); }));
    EXPECT_TRUE(power->held.empty());
}

// A receiver that falls silent mid-stream (every packet it sends dropped) ends the road within
// seconds with the lost connection, long before the person's stop: no teardown "sent" into silence.
TEST_F(StreamRoad, AReceiverThatFallsSilentMidStreamEndsTheRoadWithAFailure) {
    startReceiver(false);
    std::optional<SenderStreamDemo::Result> result;
    SenderStreamDemo road(roadOptions(120), store);
    road.run([&](const SenderStreamDemo::Result& r) { result = r; });
    ASSERT_TRUE(testkit::spinUntil([&] { return result || receiver->summary().decodedFrames >= 10; }, 60s));
    ASSERT_FALSE(result) << result->error;
    testkit::DroppedPackets silence(receiver->port());
    if (!silence.ok()) SKIP_MISSING_PART() << "nft cannot filter packets here";
    // The drop time and a little room for a loaded machine.
    ASSERT_TRUE(testkit::spinUntil([&] { return result.has_value(); }, 20s)) << "the road went on";
    EXPECT_TRUE(result->streamed);
    EXPECT_NE(result->error, "");
    EXPECT_EQ(result->status.kind(), KGDisplaySenderStatusState::Case::connectionClosed) << result->error;
    silence.lift();
    EXPECT_TRUE(testkit::spinUntil([] { return testkit::xvfbChildren(getpid()).empty(); }));
    EXPECT_TRUE(power->held.empty());
}

// The longest pause between the heartbeats the receiver counts, watched from a thread of the
// test's own: the main thread may be what stalls.
class HeartbeatPauses {
public:
    explicit HeartbeatPauses(TestReceiver& receiver) : receiver_(receiver), thread_([this] { watch(); }) {}
    ~HeartbeatPauses() {
        done_ = true;
        thread_.join();
    }
    std::chrono::steady_clock::duration longest() {
        std::lock_guard lock(mutex_);
        return std::max(longest_, std::chrono::steady_clock::now() - last_);
    }
    uint64_t beats() const { return beats_; }

private:
    void watch() {
        uint64_t seen = receiver_.summary().heartbeats;
        while (!done_) {
            std::this_thread::sleep_for(20ms);
            const uint64_t now = receiver_.summary().heartbeats;
            if (now == seen) continue;
            beats_ += now - seen;
            seen = now;
            std::lock_guard lock(mutex_);
            const auto at = std::chrono::steady_clock::now();
            longest_ = std::max(longest_, at - last_);
            last_ = at;
        }
    }

    TestReceiver& receiver_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest_{0};
    std::atomic<uint64_t> beats_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A sound server that takes the connection and never answers, as a hung one does (the sound
// library gives it 30 s). While the sound start waits for it, the main thread keeps its pace (a
// timer on it fires without a long pause), the heartbeats reach the receiver without a gap and the
// picture streams; the person's stop then ends the road, letting the waiting start go.
TEST_F(StreamRoad, NothingWaitsForASoundServerThatNeverAnswers) {
    testkit::SilentSoundServer sound;
    std::string reason;
    ASSERT_TRUE(sound.listening(&reason)) << reason;
    startReceiver(false);
    std::optional<SenderStreamDemo::Result> result;
    SenderStreamDemo road(roadOptions(600), store);
    road.run([&](const SenderStreamDemo::Result& r) { result = r; });
    auto turnUntil = [&](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!condition() && !result && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    };
    ASSERT_TRUE(turnUntil([&] { return sound.taken() > 0; })) << "the sound start never reached the server";
    ASSERT_TRUE(sound.holdsAClient()) << "the main thread waited until the sound start gave up";

    // From here on the sound start waits: the main thread's pace and the heartbeats are watched.
    QTimer tick;
    auto lastTick = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestTick{0};
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestTick = std::max(longestTick, now - lastTick);
        lastTick = now;
    });
    tick.start(100);
    HeartbeatPauses heartbeats(*receiver);
    const uint64_t decoded = receiver->summary().decodedFrames;
    EXPECT_TRUE(turnUntil([&] {
        return heartbeats.beats() >= 3 && receiver->summary().decodedFrames >= decoded + 30;
    })) << receiver->summary().toJsonLine();
    ASSERT_TRUE(sound.holdsAClient()) << "the sound start ended before the watch did";
    EXPECT_LT(longestTick, 5s) << "the main thread stalled";
    EXPECT_LT(heartbeats.longest(), 6s) << "a gap in the heartbeats (one every 2 s)";
    tick.stop();

    road.stopNow();
    ASSERT_TRUE(turnUntil([&] { return result.has_value(); })) << "the stop did not end the road";
    EXPECT_EQ(result->error, "");
    EXPECT_TRUE(result->streamed);
    EXPECT_TRUE(testkit::spinUntil([&] { return sound.closedByClient() == sound.taken(); }))
        << "the stop let go of the waiting sound start";
    receiver->waitForClosedConnections(receiver->summary().connections, 5s);
    EXPECT_EQ(receiver->summary().teardownReceived, std::optional<std::string>("sender_user_stop"));
}

} // namespace

// libx265 keeps a few frame-filter buffers past encoder close; that is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
