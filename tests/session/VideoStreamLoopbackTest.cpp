// The whole video road over real loopback TCP: synthetic capture → pipeline → real encoder →
// secure link → the test receiver, which checks the stream rules and decodes the pictures.
#include "ReceiverLink.h"
#include "TestReceiver.h"

#include "platform/CaptureTimeCode.h"
#include "platform/Keychain.h"
#include "platform/ScreenCapture.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SyntheticScreenCapture.h"
#include "secure/qel_secure.h"
#include "session/KGDisplayCodecDecision.h"
#include "session/KGEncoderProbe.h"
#include "session/KGVideoStream.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <atomic>

using namespace lumivane;
using namespace std::chrono_literals;
using testreceiver::TestReceiver;
using testreceiver::TestReceiverOptions;
using testreceiver::TestReceiverSummary;

namespace {

class VideoStreamLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        Keychain::setCurrent(std::make_shared<MemoryKeychain>());
        ScreenCapture::setCurrent(capture);
        TestReceiverOptions options;
        options.fixedCode = "246810";
        options.onPicture = [this](const AVFrame& picture) {
            if (CaptureTimeCode::readLuma(picture.data[0], picture.linesize[0], picture.width,
                                          picture.height))
                ++timeCodesRead;
        };
        receiver = std::make_unique<TestReceiver>(options);
        std::string error;
        ASSERT_TRUE(receiver->start(&error)) << error;
        link = testkit::ReceiverLink::open(receiver->port(), "246810", error);
        ASSERT_TRUE(link) << error;
    }
    void TearDown() override {
        if (stream) stream->stop();
        if (link) link->close();
        if (receiver) receiver->stop();
        ScreenCapture::setCurrent(nullptr);
    }

    std::unique_ptr<KGVideoStream> startStream(KGDisplayCapturePreset preset, uint32_t codecType,
                                               KGVideoStream::Path path) {
        KGVideoStream::Request request;
        request.link = link->link();
        request.preset = preset;
        request.codecType = codecType;
        request.path = path;
        request.displayID = 7;
        request.displayName = "Lumivane iMac";
        request.onFirstFrame = [this] { ++firstFrames; };
        std::string error;
        auto started = KGVideoStream::start(request, error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    TestReceiverSummary waitForDecoded(uint64_t frames) {
        EXPECT_TRUE(
            receiver->waitFor([&](const TestReceiverSummary& s) { return s.decodedFrames >= frames; }, 60s))
            << "decoded " << receiver->summary().decodedFrames << " last error "
            << receiver->summary().lastError;
        return receiver->summary();
    }

    std::shared_ptr<SyntheticScreenCapture> capture = std::make_shared<SyntheticScreenCapture>();
    std::unique_ptr<TestReceiver> receiver;
    std::shared_ptr<testkit::ReceiverLink> link;
    std::unique_ptr<KGVideoStream> stream;
    std::atomic<int> firstFrames{0};
    std::atomic<int> timeCodesRead{0};
};

class BothCodecs : public VideoStreamLoopback, public ::testing::WithParamInterface<uint32_t> {};

} // namespace

TEST_P(BothCodecs, FramesDecodeAtThePresetsSizeAfterOneAcknowledgement) {
    const uint32_t codec = GetParam();
    ASSERT_TRUE(KGEncoderProbe::canEncode(codec, 1920, 1080));
    stream = startStream(KGDisplayCapturePreset::smooth1080p60, codec, KGVideoStream::Path::screenCaptureKit);
    ASSERT_TRUE(stream);
    waitForDecoded(30);
    EXPECT_EQ(stream->captureHealth().state, KGCaptureHealth::State::active);
    stream->stop();
    EXPECT_EQ(stream->captureHealth().state, KGCaptureHealth::State::stopped); // the stream's last word
    const auto summary = receiver->summary();
    EXPECT_EQ(summary.violations, std::vector<std::string>{});
    EXPECT_EQ(summary.acknowledgements, 1u);
    EXPECT_GE(summary.parameterSets, 1u);
    EXPECT_EQ(summary.parameterSets, summary.keyFrames);
    EXPECT_EQ(summary.decodeErrors, 0u) << summary.lastError;
    EXPECT_EQ(summary.decodedWidth, 1920);
    EXPECT_EQ(summary.decodedHeight, 1080);
    EXPECT_EQ(summary.decodedFormat, codecName(codec));
    EXPECT_EQ(firstFrames.load(), 1);
    EXPECT_GT(timeCodesRead.load(), 0); // the capture time survives encoding
    EXPECT_GE(stream->sentFrames(), int64_t(summary.frames));
}

INSTANTIATE_TEST_SUITE_P(Codecs, BothCodecs, ::testing::Values(kCodecH264, kCodecHEVC),
                         [](const auto& codec) { return codec.param == kCodecHEVC ? "HEVC" : "H264"; });

TEST_F(VideoStreamLoopback, TheDirectStreamFeedsTheSamePipelineAndARestartDoesNotAcknowledgeAgain) {
    stream =
        startStream(KGDisplayCapturePreset::standard1080p, kCodecH264, KGVideoStream::Path::directStream);
    ASSERT_TRUE(stream);
    waitForDecoded(10);
    EXPECT_GT(stream->snapshot().ptsSeq, 0);
    stream->stop();

    // A capture restart on the same connection: a new pipeline that knows the picture was announced.
    KGVideoStream::Request request;
    request.link = link->link();
    request.preset = KGDisplayCapturePreset::standard1080p;
    request.codecType = kCodecH264;
    request.ackSent = true;
    std::string error;
    stream = KGVideoStream::start(request, error);
    ASSERT_TRUE(stream) << error;
    const auto before = receiver->summary().decodedFrames;
    waitForDecoded(before + 10);
    const auto summary = receiver->summary();
    EXPECT_EQ(summary.acknowledgements, 1u);
    EXPECT_EQ(summary.violations, std::vector<std::string>{});
    EXPECT_EQ(summary.decodeErrors, 0u) << summary.lastError;
    EXPECT_EQ(firstFrames.load(), 1);
}

TEST_F(VideoStreamLoopback, ACaptureThatStopsByItselfIsReportedAndAFailedStartLeavesNothing) {
    std::promise<std::string> stopped;
    KGVideoStream::Request request;
    request.link = link->link();
    request.preset = KGDisplayCapturePreset::standard1080p;
    request.codecType = kCodecH264;
    request.onCaptureError = [&stopped](const std::string& why) { stopped.set_value(why); };
    std::string error;
    stream = KGVideoStream::start(request, error);
    ASSERT_TRUE(stream) << error;
    capture->stopStreamsWithError("the display went away");
    auto reported = stopped.get_future();
    ASSERT_EQ(reported.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(reported.get(), "the display went away");
    stream->stop();

    capture->setStartError("no display :99");
    auto failed = KGVideoStream::start(request, error);
    EXPECT_FALSE(failed);
    EXPECT_EQ(error, "no display :99");
}

// libx265 keeps a few frame-filter buffers past encoder close; that is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
