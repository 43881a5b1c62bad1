// The preset's rate is a ceiling on the wire, over the real road: an Xvfb screen painted at 60 Hz
// (each picture drawn as a burst of small parts), read by the X capture, paced by the pipeline,
// encoded by the real encoder, sent through the secure link and counted by the test receiver. A
// 30 fps stream sends every other picture, a 60 fps one every picture and no more.
#include "ReceiverLink.h"
#include "RootPainter.h"
#include "TestReceiver.h"
#include "testing/Eventually.h"
#include "testing/XvfbServer.h"

#include "platform/Keychain.h"
#include "platform/ScreenCapture.h"
#include "platform/sim/MemoryKeychain.h"
#include "secure/qel_secure.h"
#include "session/KGDisplayCodecDecision.h"
#include "session/KGVideoStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

// A moving square drawn as ten strips sent at once, then a wait for the server.
void paintInStrips(testkit::RootPainter& painter, int step) {
    const uint32_t colour = (uint32_t(step) * 0x2B1F37u) & 0xFFFFFF;
    for (int strip = 0; strip < 10; ++strip)
        painter.fill(colour, int16_t(100 + step % 600), int16_t(100 + strip * 20), 200, 20);
    painter.sync();
}

struct WireRateCase {
    KGDisplayCapturePreset preset;
    uint64_t expected, tolerance;
};

class WireRate : public ::testing::TestWithParam<WireRateCase> {};

} // namespace

TEST_P(WireRate, AScreenPaintedAt60HzFor5SecondsGivesThePresetsRateOnTheWire) {
    const auto& row = GetParam();
    ASSERT_EQ(qel_sec_global_init(), 0);
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    ScreenCapture::setCurrent(nullptr); // the X capture
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(1920, 1080));
    testkit::RootPainter painter(server.display());

    std::atomic<uint64_t> pictures{0};
    testreceiver::TestReceiverOptions options;
    options.fixedCode = "246810";
    options.onPicture = [&](const AVFrame&) { ++pictures; };
    testreceiver::TestReceiver receiver(options);
    std::string error;
    ASSERT_TRUE(receiver.start(&error)) << error;
    auto link = testkit::ReceiverLink::open(receiver.port(), "246810", error);
    ASSERT_TRUE(link) << error;

    KGVideoStream::Request request;
    request.link = link->link();
    request.preset = row.preset;
    request.codecType = kCodecH264;
    request.display = server.display();
    request.displayID = 7;
    request.displayName = "Lumivane iMac";
    request.hidesPointer = true;
    auto stream = KGVideoStream::start(request, error);
    ASSERT_TRUE(stream) << error;
    ASSERT_TRUE(testkit::eventually([&] { return pictures > 0; }, 60s)) << "no first picture";
    // Warm up the pool pictures, then let the screen stand still.
    for (int step = 0; step < 30; ++step) {
        paintInStrips(painter, step);
        std::this_thread::sleep_for(16ms);
    }
    std::this_thread::sleep_for(500ms);

    const uint64_t before = pictures;
    const auto snapshotBefore = stream->snapshot();
    auto next = std::chrono::steady_clock::now();
    for (int step = 0; step < 300; ++step) {
        paintInStrips(painter, 1000 + step);
        next += std::chrono::nanoseconds(1'000'000'000 / 60);
        std::this_thread::sleep_until(next);
    }
    // The last picture is on its way.
    std::this_thread::sleep_for(500ms);
    const uint64_t counted = pictures - before;
    const auto snapshot = stream->snapshot();
    const auto busyEncoder = uint64_t(snapshot.droppedPre - snapshotBefore.droppedPre);
    const std::string counts = "sent " + std::to_string(counted) + ", captured " +
                               std::to_string(snapshot.captured - snapshotBefore.captured) +
                               ", dropped by pacing " +
                               std::to_string(snapshot.droppedPacing - snapshotBefore.droppedPacing) +
                               ", dropped for a busy encoder " + std::to_string(busyEncoder);
    // Never more than the rate. On a quiet machine every paint the rate allows is sent (150 ± 5,
    // 300 ± 10). On a busy shared one the encoder does not always get the CPU in time, and a
    // picture it has no time for is dropped, never queued: those count with the sent ones, and
    // the capture may merge a few paints it could not read in time (down to 85 %).
    EXPECT_LE(counted, row.expected + row.tolerance) << counts;
    EXPECT_GE(counted + busyEncoder, row.expected * 85 / 100) << counts;
    std::printf("[ counts   ] %s\n", counts.c_str());
    stream->stop();
    link->close();
    receiver.stop();
    ScreenCapture::setCurrent(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Presets, WireRate,
                         ::testing::Values(WireRateCase{KGDisplayCapturePreset::standard1080p, 150, 5},
                                           WireRateCase{KGDisplayCapturePreset::smooth1080p60, 300, 10}),
                         [](const auto& preset) { return std::string(rawValue(preset.param.preset)); });
