// The stream rules, sinks and counters, fed packet by packet with a controlled clock.
#include "StreamRecorder.h"
#include "EncodedStream.h"
#include "link/KGMonitorRecords.h"
#include "testing/TempHome.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <fstream>

using namespace lumivane;
using namespace lumivane::testreceiver;
using namespace std::chrono_literals;
using Type = KGMonitorPacketType;

namespace {

std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> ack() {
    return bytes(*KGMonitorCreateSessionAck{true, "Lumivane", 7}.encode());
}

class StreamRecorderTest : public ::testing::Test {
protected:
    void feed(Type type, const std::vector<uint8_t>& payload, std::chrono::milliseconds at = 0ms) {
        recorder.handle(type, payload, start + at);
    }

    TestReceiverOptions options;
    TestReceiverSummary summary;
    std::vector<std::string> logged;
    StreamRecorder recorder{options, summary, [this](const std::string& line) { logged.push_back(line); }};
    StreamRecorder::Clock::time_point start = StreamRecorder::Clock::now();
};

struct RuleCase {
    const char* name;
    bool ackFirst;
    bool secondAck;
    bool dropSecondSets; // the second key frame goes out without its parameter sets
    std::vector<std::string> expected;
    friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
};

class StreamRuleTest : public StreamRecorderTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(StreamRuleTest, ReportsEachBrokenRuleOnce) {
    const auto& rule = GetParam();
    auto stream = testkit::encodeTestStream(testkit::TestCodec::h264, 64, 64, 6, 5);
    ASSERT_EQ(stream.size(), 6u);
    ASSERT_TRUE(stream[0].parameterSets && stream[5].parameterSets);
    if (rule.ackFirst) feed(Type::createSessionAck, ack());
    for (size_t i = 0; i < stream.size(); ++i) {
        bool withSets = stream[i].parameterSets && !(rule.dropSecondSets && i == 5);
        if (withSets) feed(Type::videoParameterSets, *stream[i].parameterSets);
        feed(Type::videoFrame, stream[i].frame);
        if (i == 2 && rule.secondAck) feed(Type::createSessionAck, ack());
    }
    EXPECT_EQ(summary.violations, rule.expected);
    EXPECT_EQ(summary.frames, 6u);
    EXPECT_EQ(summary.decodedFrames, 6u);
    EXPECT_EQ(summary.decodedWidth, 64);
    EXPECT_EQ(summary.decodedFormat, "H.264");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StreamRuleTest,
    ::testing::Values(
        RuleCase{"Clean", true, false, false, {}},
        RuleCase{"NoAcknowledgement",
                 false,
                 false,
                 false,
                 {"parameter sets before the acknowledgement", "video frame before the acknowledgement",
                  "video frame before the acknowledgement", "video frame before the acknowledgement",
                  "video frame before the acknowledgement", "video frame before the acknowledgement",
                  "parameter sets before the acknowledgement", "video frame before the acknowledgement"}},
        RuleCase{"SecondAcknowledgement", true, true, false, {"second acknowledgement on one connection"}},
        RuleCase{"KeyFrameWithoutSets", true, false, true, {"key frame without parameter sets in front"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(StreamRecorderTest, FrameBeforeAnyParameterSetsIsABrokenRule) {
    auto stream = testkit::encodeTestStream(testkit::TestCodec::h264, 64, 64, 2, 30);
    ASSERT_EQ(stream.size(), 2u);
    feed(Type::createSessionAck, ack());
    feed(Type::videoFrame, stream[1].frame);
    ASSERT_EQ(summary.violations.size(), 1u);
    EXPECT_EQ(summary.violations[0], "video frame before any parameter sets");
    EXPECT_EQ(summary.decodedFrames, 0u);
}

class CodecTest : public StreamRecorderTest, public ::testing::WithParamInterface<testkit::TestCodec> {};

TEST_P(CodecTest, DecodesEveryFrameAtItsSize) {
    auto stream = testkit::encodeTestStream(GetParam(), 128, 96, 10, 5);
    ASSERT_EQ(stream.size(), 10u);
    feed(Type::createSessionAck, ack());
    for (size_t i = 0; i < stream.size(); ++i) {
        if (stream[i].parameterSets) feed(Type::videoParameterSets, *stream[i].parameterSets, i * 33ms);
        feed(Type::videoFrame, stream[i].frame, i * 33ms);
    }
    EXPECT_TRUE(summary.violations.empty()) << summary.violations.front();
    EXPECT_EQ(summary.decodeErrors, 0u) << summary.lastError;
    EXPECT_EQ(summary.decodedFrames, 10u);
    EXPECT_EQ(summary.keyFrames, 2u);
    EXPECT_EQ(summary.parameterSets, 2u);
    EXPECT_EQ(summary.decodedWidth, 128);
    EXPECT_EQ(summary.decodedHeight, 96);
    EXPECT_EQ(summary.decodedFormat, GetParam() == testkit::TestCodec::h264 ? "H.264" : "HEVC");
    EXPECT_NEAR(summary.fps, 1000.0 / 33.0, 0.1);
    EXPECT_GT(summary.bitRate, 0);
    EXPECT_EQ(summary.gaps, 0u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecTest,
                         ::testing::Values(testkit::TestCodec::h264, testkit::TestCodec::hevc),
                         [](const auto& param) {
                             return param.param == testkit::TestCodec::h264 ? "H264" : "HEVC";
                         });

TEST_F(StreamRecorderTest, CorruptFramesAreCountedNotFatal) {
    auto stream = testkit::encodeTestStream(testkit::TestCodec::h264, 64, 64, 3, 30);
    ASSERT_EQ(stream.size(), 3u);
    feed(Type::createSessionAck, ack());
    feed(Type::videoParameterSets, *stream[0].parameterSets);
    feed(Type::videoFrame, stream[0].frame);
    feed(Type::videoFrame, {0, 0, 0, 9, 1, 2});               // unit runs past the end
    feed(Type::videoFrame, {0, 0, 0, 0});                     // empty unit
    feed(Type::videoParameterSets, {3, 1, 0, 0, 0, 1, 0x67}); // unknown codec
    feed(Type::videoParameterSets, {1, 1, 0, 0, 0, 9, 0x67}); // set runs past the end
    std::vector<uint8_t> garbage{0, 0, 0, 8, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    feed(Type::videoFrame, garbage);
    feed(Type::videoFrame, stream[1].frame);
    EXPECT_EQ(summary.violationCount, 4u);
    EXPECT_EQ(summary.frames, 5u);
    EXPECT_GE(summary.decodedFrames, 1u);
}

TEST_F(StreamRecorderTest, RawNv12FramesAreCheckedAndWrittenAsPng) {
    testkit::TempDir dir;
    options.pngDir = dir.path();
    options.pngEvery = 2;
    feed(Type::createSessionAck, ack());
    for (int i = 0; i < 3; ++i)
        feed(Type::rawFrame, testkit::rawNv12Payload(40, 30, 64, 81, 90, 240), i * 16ms);
    auto shortFrame = testkit::rawNv12Payload(40, 30, 64, 81, 90, 240);
    shortFrame.pop_back();
    feed(Type::rawFrame, shortFrame, 48ms);
    EXPECT_EQ(summary.rawFrames, 4u);
    EXPECT_EQ(summary.decodedFrames, 3u);
    EXPECT_EQ(summary.decodedFormat, "NV12");
    EXPECT_EQ(summary.pngsWritten, 2u); // frames 1 and 3
    ASSERT_EQ(summary.violationCount, 1u);
    EXPECT_NE(summary.violations[0].find("expected"), std::string::npos);

    // The PNG decodes back to the frame's size and, near enough, its colour (pure red in BT.601).
    std::ifstream file(dir.path() / "frame-000003.png", std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(png.size(), 8u);
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PNG);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    ASSERT_EQ(avcodec_open2(context, decoder, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    packet->data = png.data();
    packet->size = int(png.size());
    AVFrame* picture = av_frame_alloc();
    ASSERT_EQ(avcodec_send_packet(context, packet), 0);
    ASSERT_EQ(avcodec_receive_frame(context, picture), 0);
    EXPECT_EQ(picture->width, 40);
    EXPECT_EQ(picture->height, 30);
    ASSERT_EQ(picture->format, AV_PIX_FMT_RGB24);
    EXPECT_GT(picture->data[0][0], 200);
    EXPECT_LT(picture->data[0][1], 60);
    av_frame_free(&picture);
    packet->data = nullptr;
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

TEST_F(StreamRecorderTest, GapsAreMeasuredBetweenVideoFrames) {
    options.gapThreshold = 100ms;
    feed(Type::createSessionAck, ack());
    for (auto at : {0ms, 20ms, 40ms, 300ms, 320ms, 600ms})
        feed(Type::rawFrame, testkit::rawNv12Payload(2, 2, 2, 16, 128, 128), at);
    EXPECT_EQ(summary.gaps, 2u);
    EXPECT_NEAR(summary.maxGapMs, 280.0, 0.5);
    EXPECT_NEAR(summary.fps, 5.0 / 0.6, 0.01);
}

TEST_F(StreamRecorderTest, TheSteadyRateIsTheMedianSecondWhileFramesCome) {
    feed(Type::createSessionAck, ack());
    auto frameAt = [&](std::chrono::milliseconds at) {
        feed(Type::rawFrame, testkit::rawNv12Payload(2, 2, 2, 16, 128, 128), at);
    };
    // Three seconds at 50 frames a second, one of them with a late burst of 20 more, then a still
    // screen with a frame now and then.
    for (int i = 0; i < 150; ++i)
        frameAt(i * 20ms);
    for (int i = 0; i < 20; ++i)
        frameAt(1500ms + i * 1ms);
    for (int i = 0; i < 2; ++i)
        frameAt(4s + i * 2500ms);
    EXPECT_EQ(summary.steadyFps, 50.0);
    EXPECT_LT(summary.fps, 30.0);
}

TEST_F(StreamRecorderTest, CountsSoundHeartbeatsPointerFillerAndControl) {
    feed(Type::audio, std::vector<uint8_t>(1920));
    feed(Type::audio, std::vector<uint8_t>(7)); // not whole stereo frames
    for (uint64_t n : {1, 2, 3, 5, 6})
        feed(Type::heartbeat, bytes(*KGMonitorHeartbeat{n}.encode()));
    feed(Type::heartbeat, bytes("{\"sequence\":\"x\"}"));
    feed(Type::cursor, bytes(*KGMonitorCursor{1, 2, 64, 64, true, 0, false, std::nullopt}.encode()));
    KGMonitorCursorImage image{1, 1, 1, 0, 0, 64, 64, {1, 2, 3, 4}};
    auto imagePacket = *KGMonitorProtocol::makeCursorImagePacket(image);
    feed(Type::cursorImage, std::vector<uint8_t>(imagePacket.begin() + 5, imagePacket.end()));
    feed(Type::cursorImage, std::vector<uint8_t>(imagePacket.begin() + 5, imagePacket.end() - 1));
    feed(Type::connectionProbe, std::vector<uint8_t>(262144));
    feed(Type::brightness, bytes("{\"level\":0.5}"));
    feed(Type::clipboard, bytes("{\"nope\":1}"));

    EXPECT_EQ(summary.soundPackets, 2u);
    EXPECT_EQ(summary.soundBytes, 1927u);
    EXPECT_NEAR(summary.soundSeconds(), 1927.0 / 192000.0, 1e-9);
    EXPECT_EQ(summary.heartbeats, 5u);
    EXPECT_EQ(summary.firstHeartbeat, 1u);
    EXPECT_EQ(summary.lastHeartbeat, 6u);
    EXPECT_EQ(summary.heartbeatOutOfOrder, 1u);
    EXPECT_EQ(summary.pointerPackets, 1u);
    EXPECT_EQ(summary.pointerImages, 2u);
    EXPECT_EQ(summary.fillerPackets, 1u);
    EXPECT_EQ(summary.fillerBytes, 262144u);
    EXPECT_EQ(summary.controlPackets, 2u);
    EXPECT_EQ(summary.violationCount, 4u); // odd sound, bad heartbeat, short picture, bad clipboard
}

TEST_F(StreamRecorderTest, HelloAndTeardownAreReported) {
    auto hello = recorder.handle(Type::hello, bytes("{\"senderName\":\"Studio\",\"codec\":\"HEVC\"}"), start);
    EXPECT_TRUE(hello.hello);
    EXPECT_EQ(summary.senderName, "Studio");
    EXPECT_EQ(summary.codec, "HEVC");
    auto teardown = recorder.handle(Type::teardown, bytes("{\"reason\":\"sender_user_stop\"}"), start);
    EXPECT_TRUE(teardown.teardown);
    EXPECT_EQ(summary.teardownReceived, "sender_user_stop");
}

TEST(TestReceiverSummaryTest, JsonLineHasNoNewlineAndKeepsOnlyTheFirstViolations) {
    TestReceiverSummary summary;
    for (int i = 0; i < 40; ++i)
        summary.addViolation("rule " + std::to_string(i) + "\nbroken");
    auto line = summary.toJsonLine();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["violationCount"], 40);
    EXPECT_EQ(json["violations"].size(), TestReceiverSummary::kMaxViolations);
    EXPECT_TRUE(json["senderName"].is_null());
}

} // namespace
