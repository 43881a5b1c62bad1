// Sound: the converter to the wire's 48 kHz s16 stereo, the tone source, and the sound server's
// capture refusing to start where no server answers, and holding no one while a server stays silent.
#include "platform/AudioResampler.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/sim/ToneAudioCapture.h"
#include "testing/Eventually.h"
#include "testing/SilentSoundServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

int64_t convertAll(AudioResampler& resampler, const ToneAudioCapture::Options& tone, int64_t total,
                   int16_t* peak = nullptr) {
    int64_t out = 0;
    for (int64_t first = 0; first < total; first += tone.framesPerBuffer) {
        auto buffer =
            ToneAudioCapture::makeBuffer(tone, first, std::min(tone.framesPerBuffer, total - first));
        std::vector<const uint8_t*> planes;
        for (auto& p : buffer.planes)
            planes.push_back(p.data());
        auto bytes = resampler.convert(planes, buffer.frames);
        EXPECT_TRUE(bytes);
        if (!bytes) return out;
        EXPECT_EQ(bytes->size() % 4, 0u);
        out += int64_t(bytes->size() / 4);
        if (peak)
            for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
                int16_t s;
                std::memcpy(&s, bytes->data() + i, 2);
                *peak = std::max<int16_t>(*peak, s);
            }
    }
    return out;
}

} // namespace

TEST(AudioResampler, KeepsEveryFrameOfEachInputRate) {
    struct Case {
        AudioStreamDescription input;
        int64_t minimumOut; // one second of input, less what the filter may still hold
        double peak = 0.25; // a mono source is spread over both channels at -3 dB
    };
    const Case cases[] = {
        {{48000, 2, AudioSampleFormat::float32, true}, 48000},
        {{44100, 2, AudioSampleFormat::float32, true}, 47900},
        {{44100, 1, AudioSampleFormat::int16, true}, 47900, 0.25 * M_SQRT1_2},
        {{96000, 2, AudioSampleFormat::float32, false}, 47900},
        {{22050, 2, AudioSampleFormat::int16, false}, 47900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.sampleRate);
        auto resampler = AudioResampler::make(c.input);
        ASSERT_TRUE(resampler);
        ToneAudioCapture::Options tone;
        tone.description = c.input;
        tone.framesPerBuffer = int64_t(c.input.sampleRate / 100);
        int16_t peak = 0;
        const int64_t out = convertAll(*resampler, tone, int64_t(c.input.sampleRate), &peak);
        EXPECT_GE(out, c.minimumOut);
        EXPECT_LE(out, 48000);
        EXPECT_NEAR(peak, c.peak * 32767, 600);
    }
}

TEST(AudioResampler, RefusesFormatsItCannotConvert) {
    EXPECT_FALSE(AudioResampler::make({0, 2, AudioSampleFormat::float32, true}));
    EXPECT_FALSE(AudioResampler::make({std::nan(""), 2, AudioSampleFormat::float32, true}));
    EXPECT_FALSE(AudioResampler::make({48000, 0, AudioSampleFormat::float32, true}));
    EXPECT_FALSE(AudioResampler::make({48000, 64, AudioSampleFormat::float32, true}));
    auto resampler = AudioResampler::make({48000, 2, AudioSampleFormat::float32, false});
    ASSERT_TRUE(resampler);
    std::vector<uint8_t> plane(400);
    EXPECT_FALSE(resampler->convert({plane.data()}, 50)) << "a planar stereo buffer needs two planes";
    EXPECT_FALSE(resampler->convert({plane.data(), plane.data()}, 0));
}

TEST(ToneAudioCapture, DeliversExactlyItsFramesThenStops) {
    ToneAudioCapture::Options options;
    options.paced = false;
    options.totalFrames = 4800 * 3 + 17;
    ToneAudioCapture tone(options);
    std::atomic<int64_t> frames{0};
    std::optional<std::string> failure = "no report";
    tone.start([&](const AudioSampleBuffer& b) { frames += b.frames; },
               [&](const std::optional<std::string>& f) { failure = f; }, nullptr);
    ASSERT_TRUE(tone.waitUntilDone(10s));
    tone.stop();
    EXPECT_EQ(failure, std::nullopt) << "reported as started before the first buffer";
    EXPECT_EQ(frames.load(), *options.totalFrames);
}

TEST(ToneAudioCapture, AFailureEndsTheCaptureAndIsReportedOnce) {
    ToneAudioCapture tone;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    tone.start(nullptr, nullptr, [&](const std::string& m) {
        std::lock_guard lock(mutex);
        messages.push_back(m);
        changed.notify_all();
    });
    tone.failNow("device gone");
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !messages.empty(); }));
    lock.unlock();
    tone.stop();
    EXPECT_EQ(messages, std::vector<std::string>{"device gone"});
    EXPECT_FALSE(tone.running());
}

namespace {

// What a capture reported of its start, from whichever thread it reports on.
struct StartReport {
    std::mutex mutex;
    int reports = 0;
    std::optional<std::string> failure;

    AudioCapture::Started handler() {
        return [this](const std::optional<std::string>& f) {
            std::lock_guard lock(mutex);
            ++reports;
            failure = f;
        };
    }
    int count() {
        std::lock_guard lock(mutex);
        return reports;
    }
};

} // namespace

TEST(PulseAudioCapture, WithoutASoundServerTheStartFailsWithItsReason) {
    setenv("PULSE_SERVER", "unix:/nonexistent-lumivane/native", 1);
    PulseAudioCapture capture;
    StartReport report;
    capture.start([](const AudioSampleBuffer&) {}, report.handler(), nullptr);
    ASSERT_TRUE(testkit::eventually([&] { return report.count() > 0; }));
    EXPECT_TRUE(report.failure) << "no made-up sound in place of this computer's";
    EXPECT_FALSE(report.failure.value_or("").empty());
    EXPECT_FALSE(capture.running());
    capture.stop();
    EXPECT_EQ(report.count(), 1);
    unsetenv("PULSE_SERVER");
}

// A server that takes the connection and never answers: the start returns at once and waits on
// its own thread; a stop while it waits ends it at once, closes the connection and reports
// nothing, rather than waiting out the sound library's 30 s for an answer.
TEST(PulseAudioCapture, AStopEndsAStartThatASilentServerHolds) {
    testkit::SilentSoundServer server;
    std::string reason;
    ASSERT_TRUE(server.listening(&reason)) << reason;
    PulseAudioCapture capture;
    StartReport report;
    capture.start([](const AudioSampleBuffer&) {}, report.handler(), nullptr);
    ASSERT_TRUE(testkit::eventually([&] { return server.holdsAClient(); }));
    EXPECT_TRUE(capture.running()) << "the start is under way";
    const auto stopAt = std::chrono::steady_clock::now();
    capture.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 10s) << "the stop waited for the silent server";
    EXPECT_TRUE(testkit::eventually([&] { return server.closedByClient() == 1; }))
        << "the stop let go of the connection";
    EXPECT_EQ(report.count(), 0) << "a stopped start reports nothing";
    EXPECT_FALSE(capture.running());
}
