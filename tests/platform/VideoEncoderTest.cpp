// The encoder stand-in end to end: synthetic capture -> encoder -> length-prefixed units -> the
// test receiver's decoder, in both codecs.
#include "platform/CaptureTimeCode.h"
#include "platform/SerialQueue.h"
#include "platform/linux/LibavVideoEncoderFactory.h"
#include "platform/linux/NalUnits.h"
#include "platform/sim/SyntheticScreenCapture.h"
#include "support/KGVideoEncoderSettings.h"

#include "VideoDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include <condition_variable>
#include <mutex>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
namespace rx = testreceiver;

// The 0x20 payload as the pipeline lays it out.
std::vector<uint8_t> parameterSetPayload(const VideoParameterSets& sets) {
    std::vector<uint8_t> payload{uint8_t(sets.codec == VideoCodec::hevc ? 2 : 1), uint8_t(sets.units.size())};
    for (const auto& unit : sets.units) {
        const auto size = uint32_t(unit.size());
        payload.insert(payload.end(),
                       {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
        payload.insert(payload.end(), unit.begin(), unit.end());
    }
    return payload;
}

struct Collected {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<VideoEncoderOutput> outputs;

    VideoEncoder::OutputHandler handler() {
        return [this](VideoEncoderOutput output) {
            std::lock_guard lock(mutex);
            outputs.push_back(std::move(output));
            changed.notify_all();
        };
    }
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return outputs.size() >= count; });
    }
};

// Frames from the synthetic capture, taken as they come.
std::vector<VideoFrame> captureFrames(int width, int height, VideoPixelFormat format, size_t count) {
    SyntheticScreenCapture capture;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<VideoFrame> frames;
    ScreenCaptureConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.pixelFormat = format;
    configuration.queueDepth = int64_t(count);
    configuration.minimumFrameInterval = 5ms;
    ScreenCaptureOutput output;
    output.onFrame = [&](CaptureFrameStatus status, const VideoFrame& frame) {
        std::lock_guard lock(mutex);
        if (status == CaptureFrameStatus::complete && frames.size() < count) frames.push_back(frame);
        changed.notify_all();
    };
    auto stream = capture.makeStream(configuration, output);
    std::string error;
    EXPECT_TRUE(stream->start(error)) << error;
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 30s, [&] { return frames.size() >= count; });
    }
    stream->stop();
    return frames;
}

class VideoEncoderCodecTest : public testing::TestWithParam<VideoCodec> {};

TEST_P(VideoEncoderCodecTest, FramesDecodeAtTheirSizeWithCaptureTimesAndKeyFlags) {
    const VideoCodec codec = GetParam();
    LibavVideoEncoderFactory factory;
    VideoEncoderSettings settings;
    settings.codec = codec;
    settings.width = 640;
    settings.height = 360;
    settings.framesPerSecond = 30;
    settings.averageBitRate = 4'000'000;
    settings.maxKeyFrameInterval = 4;
    settings.maxKeyFrameIntervalDurationSeconds = 1;
    Collected collected;
    std::string error;
    auto encoder = factory.makeEncoder(settings, collected.handler(), error);
    ASSERT_TRUE(encoder) << error;
    EXPECT_EQ(encoder->name(), factory.encoderName(codec, 640, 360));

    // Parameter sets come from the global header: SPS, PPS (and the VPS first for HEVC).
    const auto& sets = encoder->parameterSets();
    ASSERT_EQ(sets.units.size(), codec == VideoCodec::h264 ? 2u : 3u);
    for (const auto& unit : sets.units)
        EXPECT_TRUE(isParameterSet(codec, unit.at(0)));

    const auto frames = captureFrames(640, 360, encoder->inputFormat(), 7);
    ASSERT_EQ(frames.size(), 7u);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i == 5) encoder->requestKeyFrame();
        ASSERT_EQ(encoder->encode(frames[i]), VideoEncodeResult::accepted);
        ASSERT_TRUE(collected.waitFor(i + 1));
    }
    encoder->stop();

    std::vector<std::pair<int, int>> sizes;
    std::vector<uint64_t> readTimes;
    rx::VideoDecoder decoder([&](const AVFrame& picture) {
        sizes.emplace_back(picture.width, picture.height);
        if (auto micros = CaptureTimeCode::readLuma(picture.data[0], picture.linesize[0], picture.width,
                                                    picture.height))
            readTimes.push_back(*micros);
    });
    for (size_t i = 0; i < collected.outputs.size(); ++i) {
        const auto& output = collected.outputs[i];
        ASSERT_TRUE(output.frame) << output.error;
        const auto& frame = *output.frame;
        // Frame 0 opens the stream, 4 is the interval's next key frame, 5 was asked for.
        const bool expectKey = i == 0 || i == 4 || i == 5;
        EXPECT_EQ(frame.keyFrame, expectKey) << "frame " << i;
        EXPECT_EQ(frame.captureTime, frames[i].captureTime);
        EXPECT_EQ(frame.sequence, frames[i].sequence);
        EXPECT_LE(frame.submitTime, frame.outputTime);

        const auto bytes = frame.lengthPrefixed();
        std::string decodeError;
        auto units = rx::splitLengthPrefixed(bytes, decodeError);
        ASSERT_TRUE(units) << decodeError;
        for (auto unit : *units)
            EXPECT_FALSE(isParameterSet(codec, unit[0])) << "in-band parameter set in frame " << i;
        EXPECT_EQ(rx::containsKeyPicture(
                      codec == VideoCodec::h264 ? rx::VideoCodec::h264 : rx::VideoCodec::hevc, *units),
                  expectKey);
        if (frame.keyFrame) {
            auto parsed = rx::ParameterSets::parse(parameterSetPayload(sets), decodeError);
            ASSERT_TRUE(parsed) << decodeError;
            ASSERT_TRUE(decoder.setParameterSets(*parsed, decodeError)) << decodeError;
        }
        ASSERT_TRUE(decoder.decodeFrame(*units, decodeError)) << decodeError;
    }
    ASSERT_EQ(sizes.size(), frames.size());
    for (auto [width, height] : sizes) {
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 360);
    }
    // The capture time written into each picture is read back after decoding.
    ASSERT_EQ(readTimes.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(readTimes[i], uint64_t(frames[i].captureTime.count() / 1000) & ((uint64_t(1) << 48) - 1));
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoEncoderCodecTest, testing::Values(VideoCodec::h264, VideoCodec::hevc),
                         [](const auto& param) { return param.param == VideoCodec::h264 ? "H264" : "HEVC"; });

TEST(VideoEncoderTest, FramesOfAnotherLayoutOrSizeAreConvertedFirst) {
    LibavVideoEncoderFactory factory;
    VideoEncoderSettings settings;
    settings.width = 320;
    settings.height = 180;
    Collected collected;
    std::string error;
    auto encoder = factory.makeEncoder(settings, collected.handler(), error);
    ASSERT_TRUE(encoder) << error;
    VideoFrame frame;
    frame.picture = makeVideoPicture(640, 360, VideoPixelFormat::bgra);
    ASSERT_EQ(encoder->encode(frame), VideoEncodeResult::accepted);
    ASSERT_TRUE(collected.waitFor(1));
    ASSERT_TRUE(collected.outputs[0].frame) << collected.outputs[0].error;
    EXPECT_GT(collected.outputs[0].frame->lengthPrefixedSize(), 0u);
    encoder->stop();
    EXPECT_EQ(encoder->encode(frame), VideoEncodeResult::stopped) << "a stopped encoder takes no frames";
}

TEST(VideoEncoderTest, ABusyEncoderTurnsFramesAwayAndGivesOneOutputPerFrameItTook) {
    LibavVideoEncoderFactory factory;
    VideoEncoderSettings settings;
    settings.width = 640;
    settings.height = 360;
    Collected collected;
    std::string error;
    auto encoder = factory.makeEncoder(settings, collected.handler(), error);
    ASSERT_TRUE(encoder) << error;
    const auto frames = captureFrames(640, 360, encoder->inputFormat(), 2);
    ASSERT_EQ(frames.size(), 2u);
    // Pairs handed over back to back: the second of a pair comes while the first is being encoded.
    size_t accepted = 0, turnedAway = 0;
    for (int pair = 0; pair < 20; ++pair) {
        for (const auto& frame : frames) {
            const auto result = encoder->encode(frame);
            ASSERT_NE(result, VideoEncodeResult::stopped);
            (result == VideoEncodeResult::accepted ? accepted : turnedAway) += 1;
        }
        ASSERT_TRUE(collected.waitFor(accepted));
    }
    EXPECT_GT(turnedAway, 0u);
    encoder->stop();
    std::lock_guard lock(collected.mutex);
    EXPECT_EQ(collected.outputs.size(), accepted) << "no output for a frame turned away";
}

TEST(VideoEncoderTest, ProbeAnswersPerCodecAndSizeAndNoEncoderIsMadeWhereNoneWorks) {
    LibavVideoEncoderFactory factory;
    EXPECT_EQ(LibavVideoEncoderFactory::cacheKey(VideoCodec::hevc, 3840, 2160), "1752589105-3840x2160");
    EXPECT_TRUE(factory.canEncode(VideoCodec::h264, 1280, 720));
    EXPECT_TRUE(factory.canEncode(VideoCodec::hevc, 1280, 720));
    EXPECT_FALSE(factory.canEncode(VideoCodec::h264, 1281, 720)) << "odd sizes do not open";
    EXPECT_THAT(factory.encoderName(VideoCodec::hevc, 1280, 720), testing::AnyOf("hevc_vaapi", "libx265"));
    EXPECT_EQ(factory.encoderName(VideoCodec::h264, 1281, 720), "");

    VideoEncoderSettings settings;
    settings.codec = VideoCodec::h264;
    settings.width = 1281;
    settings.height = 720;
    std::string error;
    EXPECT_FALSE(factory.makeEncoder(settings, {}, error));
    EXPECT_EQ(error, "no H.264 encoder works at 1281x720");
    // The size that did not open takes nothing from one that does.
    settings.width = 1280;
    EXPECT_TRUE(factory.makeEncoder(settings, {}, error)) << error;
}

TEST(VideoEncoderTest, LengthPrefixedUnitsAreWrittenOnlyIntoABufferThatHoldsThem) {
    // 3- and 4-byte start codes, an access-unit delimiter and an SPS that stay out of the frame.
    const std::vector<uint8_t> annexB{0, 0, 0, 1,    0x09, 0xF0, 0, 0, 1, 0x67, 1,    2, 0,
                                      0, 0, 1, 0x65, 7,    8,    9, 0, 0, 1,    0x41, 5};
    auto packet = std::shared_ptr<AVPacket>(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    ASSERT_EQ(av_new_packet(packet.get(), int(annexB.size())), 0);
    std::copy(annexB.begin(), annexB.end(), packet->data);
    EncodedVideoFrame frame;
    frame.packet = packet;
    frame.units = frameUnits(VideoCodec::h264, annexB);
    ASSERT_EQ(frame.units.size(), 2u);
    const std::vector<uint8_t> expected{0, 0, 0, 4, 0x65, 7, 8, 9, 0, 0, 0, 2, 0x41, 5};
    EXPECT_EQ(frame.lengthPrefixedSize(), expected.size());
    EXPECT_EQ(frame.lengthPrefixed(), expected);

    std::vector<uint8_t> small(expected.size() - 1, 0xAA);
    EXPECT_EQ(frame.writeLengthPrefixed(small), 0u);
    EXPECT_EQ(small, std::vector<uint8_t>(expected.size() - 1, 0xAA));
    // Room before and after stays the caller's (the link seals in place behind the payload).
    std::vector<uint8_t> roomy(expected.size() + 17, 0xAA);
    EXPECT_EQ(frame.writeLengthPrefixed(std::span(roomy).subspan(0, expected.size() + 17)), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), roomy.begin()));
    EXPECT_EQ(roomy.back(), 0xAA);
}

TEST(VideoEncoderTest, APresetsRowGivesTheEncoderSettings) {
    const auto fiveK = encoderSettings(KGDisplayCapturePreset::native5k, VideoCodec::hevc);
    EXPECT_EQ(fiveK.codec, VideoCodec::hevc);
    EXPECT_EQ(fiveK.width, 5120);
    EXPECT_EQ(fiveK.height, 2880);
    EXPECT_EQ(fiveK.framesPerSecond, 48);
    EXPECT_EQ(fiveK.averageBitRate, 120'000'000);
    EXPECT_EQ(fiveK.maxKeyFrameInterval, 48);
    EXPECT_TRUE(fiveK.prioritizeEncodingSpeed);
    const auto standard = encoderSettings(KGDisplayCapturePreset::standard1440p, VideoCodec::h264);
    EXPECT_EQ(standard.framesPerSecond, 30);
    EXPECT_EQ(standard.maxKeyFrameIntervalDurationSeconds, 2);
    EXPECT_EQ(standard.maxFrameDelayCount, 1);
    EXPECT_FALSE(standard.prioritizeEncodingSpeed);
}

TEST(CaptureTimeCodeTest, ReadsBackWhatWasWrittenAndRefusesDamagedCodes) {
    for (int width : {320, 1920, 3840}) {
        const int height = width / 2, stride = width + 32;
        std::vector<uint8_t> plane(size_t(stride) * size_t(height), 90);
        const uint64_t micros = 0x0000'ABCD'1234'5678;
        CaptureTimeCode::writeLuma(plane.data(), stride, width, height, micros);
        EXPECT_EQ(CaptureTimeCode::readLuma(plane.data(), stride, width, height), micros) << width;
        // One block turned over: the check no longer matches.
        const int side = CaptureTimeCode::blockSize(width);
        for (int row = 5 * side; row < 6 * side; ++row)
            for (int x = 3 * side; x < 4 * side; ++x)
                plane[size_t(row) * size_t(stride) + size_t(x)] ^= 0xFF;
        EXPECT_FALSE(CaptureTimeCode::readLuma(plane.data(), stride, width, height)) << width;
    }
    std::vector<uint8_t> blank(64 * 64, 0);
    EXPECT_FALSE(CaptureTimeCode::readLuma(blank.data(), 64, 64, 64)) << "too small for the code";
}

} // namespace
} // namespace lumivane

// libx265 keeps a few buffers and parameter strings past encoder close; that is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
