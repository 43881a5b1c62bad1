// A change followed by stillness over the real road: an Xvfb screen read by the X capture, the
// pipeline with its frame-rate pacer, a real encoder, the secure link and the test receiver's
// decoder. The last change must reach the receiver even when it comes too soon after the picture
// before it to be sent at once.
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

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

// Fills a rectangle and waits until the server has drawn it.
void fillAndWait(testkit::RootPainter& painter, uint32_t rgb, int16_t x, int16_t y, uint16_t width,
                 uint16_t height) {
    painter.fill(rgb, x, y, width, height);
    painter.sync();
}

// Video-range luma of a grey level, as the capture's conversion gives it (within rounding).
int lumaOf(int grey) {
    return 16 + grey * 219 / 255;
}

} // namespace

TEST(StillScreen, TheLastChangeReachesTheReceiverEvenWhenItCameTooSoonAfterThePictureBefore) {
    ASSERT_EQ(qel_sec_global_init(), 0);
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    ScreenCapture::setCurrent(nullptr); // the X capture
    testkit::XvfbServer server;
    ASSERT_TRUE(server.start(1920, 1080));
    testkit::RootPainter painter(server.display());
    fillAndWait(painter, 0x000000, 0, 0, 1920, 1080);

    // The luma at the middle of the painted square in the receiver's latest picture.
    std::atomic<int> lastLuma{-1};
    std::atomic<uint64_t> pictures{0};
    testreceiver::TestReceiverOptions options;
    options.fixedCode = "246810";
    options.onPicture = [&](const AVFrame& picture) {
        lastLuma = picture.data[0][size_t(128) * size_t(picture.linesize[0]) + 128];
        ++pictures;
    };
    testreceiver::TestReceiver receiver(options);
    std::string error;
    ASSERT_TRUE(receiver.start(&error)) << error;
    auto link = testkit::ReceiverLink::open(receiver.port(), "246810", error);
    ASSERT_TRUE(link) << error;

    KGVideoStream::Request request;
    request.link = link->link();
    request.preset = KGDisplayCapturePreset::smooth1080p60;
    request.codecType = kCodecH264;
    request.display = server.display();
    request.displayID = 7;
    request.displayName = "Lumivane iMac";
    request.hidesPointer = true;
    auto stream = KGVideoStream::start(request, error);
    ASSERT_TRUE(stream) << error;
    ASSERT_TRUE(testkit::eventually([&] { return pictures > 0; }, 60s)) << "no first picture";
    EXPECT_NEAR(lastLuma.load(), lumaOf(0), 4);

    // Every pool picture once through the conversion, so later ones convert only what changed.
    for (int i = 0; i < 12; ++i) {
        const int64_t before = stream->snapshot().captured;
        fillAndWait(painter, 0x000000, 64, 64, 128, 128);
        ASSERT_TRUE(testkit::eventually([&] { return stream->snapshot().captured > before; }, 60s));
        std::this_thread::sleep_for(20ms); // past the pacer's interval, so each is sent
    }

    // One change, read and handed to the pipeline; then, right away, the last change. The capture
    // reads it within the preset's frame interval of the one before, so the pacer may not send it
    // at once, and nothing follows it.
    const int64_t captured = stream->snapshot().captured;
    fillAndWait(painter, 0xFFFFFF, 64, 64, 128, 128);
    ASSERT_TRUE(testkit::eventually([&] { return stream->snapshot().captured > captured; }, 60s));
    fillAndWait(painter, 0x404040, 64, 64, 128, 128);

    EXPECT_TRUE(testkit::eventually([&] { return std::abs(lastLuma.load() - lumaOf(0x40)) <= 4; }, 30s))
        << "the receiver's last picture shows luma " << lastLuma.load() << ", not the last change's "
        << lumaOf(0x40);
    stream->stop();
    link->close();
    receiver.stop();
    ScreenCapture::setCurrent(nullptr);
}
