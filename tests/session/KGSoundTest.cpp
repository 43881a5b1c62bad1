// Sound: conversion rules, a tone reaching the test receiver as 48 kHz frames, and the side
// capture's retries and epoch on a fake clock.
#include "SecuredReceiverLink.h"
#include "SessionTestKit.h"
#include "platform/PlatformBackends.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/ToneAudioCapture.h"
#include "session/KGAuxiliaryAudio.h"
#include "session/KGSoundRelay.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

ToneAudioCapture::Options tone(double rate, int64_t total, int64_t perBuffer) {
    ToneAudioCapture::Options o;
    o.description.sampleRate = rate;
    o.framesPerBuffer = perBuffer;
    o.totalFrames = total;
    o.paced = false;
    return o;
}

AudioSampleBuffer buffer(double rate, int64_t frames) {
    return ToneAudioCapture::makeBuffer(tone(rate, frames, frames), 0, frames);
}

} // namespace

TEST(RQAudioConverter, BuildsOnceForAFormatAndDropsWhatItCannotConvert) {
    RQAudioConverter converter;
    auto& state = converter.converterState;
    auto first = state.convert(buffer(48000, 480));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 480u * 4);
    ASSERT_TRUE(state.convert(buffer(48000, 480)));
    EXPECT_EQ(state.builds(), 1);

    EXPECT_TRUE(state.convert(buffer(44100, 441)));
    EXPECT_EQ(state.builds(), 2) << "another rate rebuilds once";
    EXPECT_TRUE(state.convert(buffer(44100, 441)));
    EXPECT_EQ(state.builds(), 2);

    EXPECT_FALSE(state.convert(buffer(44100, 0)));
    auto noFormat = buffer(44100, 441);
    noFormat.description.reset();
    EXPECT_FALSE(state.convert(noFormat));
    auto badRate = buffer(44100, 441);
    badRate.description->sampleRate = std::nan("");
    EXPECT_FALSE(state.convert(badRate));
    EXPECT_TRUE(state.convert(buffer(44100, 441))) << "a format that cannot be described keeps the converter";
    EXPECT_EQ(state.builds(), 2);
}

TEST(RQAudioConverter, AShortBufferIsPaddedWithSilence) {
    RQAudioConverter converter;
    auto short48 = buffer(48000, 480);
    short48.planes[0].resize(short48.planes[0].size() / 2);
    auto out = converter.converterState.convert(short48);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 480u * 4);
    EXPECT_TRUE(std::all_of(out->begin() + 240 * 4, out->end(), [](uint8_t b) { return b == 0; }));
    short48.planes[0].clear();
    EXPECT_FALSE(converter.converterState.convert(short48));
}

TEST(KGSoundRelay, SwitchedOffOrWithoutTheAddonNothingIsConverted) {
    std::atomic<bool> enabled{false}, addon{true};
    KGSoundRelay relay(
        {[&] { return enabled.load(); }, [&] { return addon.load(); }, [] { return nullptr; }});
    relay.processAudio(buffer(48000, 480));
    enabled = true;
    addon = false;
    relay.processAudio(buffer(48000, 480));
    EXPECT_EQ(relay.audioConverter().converterState.builds(), 0);
    addon = true;
    relay.processAudio(buffer(48000, 480)); // no link: converted, then dropped
    EXPECT_EQ(relay.audioConverter().converterState.builds(), 1);
}

TEST(KGSoundRelay, AToneReachesTheReceiverAsItsFramesAt48kHz) {
    sessiontest::SecuredReceiverLink secured;
    ASSERT_TRUE(secured.connect());
    std::mutex mutex;
    std::shared_ptr<QELSecureLink> link = secured.link();
    KGSoundRelay relay({[] { return true; }, [] { return true; },
                        [&] {
                            std::lock_guard lock(mutex);
                            return link;
                        }});
    struct Case {
        double rate;
        int64_t frames;
        uint64_t minimumAt48k, maximumAt48k;
    };
    uint64_t expectedBytes = 0, expectedPackets = 0;
    for (auto c : {Case{48000, 48000, 48000, 48000}, Case{44100, 44100, 47900, 48000}}) {
        ToneAudioCapture capture(tone(c.rate, c.frames, int64_t(c.rate / 100)));
        capture.start([&](const AudioSampleBuffer& b) { relay.processAudio(b); }, nullptr, nullptr);
        ASSERT_TRUE(capture.waitUntilDone(20s));
        capture.stop();
        expectedPackets += 100;
        const uint64_t before = expectedBytes;
        ASSERT_TRUE(secured.receiver().waitFor(
            [&](const auto& s) { return s.soundPackets == expectedPackets; }, 20s));
        const uint64_t frames = (secured.receiver().summary().soundBytes - before) / 4;
        EXPECT_GE(frames, c.minimumAt48k) << c.rate;
        EXPECT_LE(frames, c.maximumAt48k) << c.rate;
        expectedBytes = secured.receiver().summary().soundBytes;
    }
    EXPECT_EQ(secured.receiver().summary().violationCount, 0u);
}

namespace {

// A sound capture that starts, fails to start, or waits for the test to say how its start went
// (a sound server slow to answer), as its script says.
class ScriptedCapture final : public AudioCapture {
public:
    enum class Start { starts, fails, waits };
    explicit ScriptedCapture(Start start) : start_(start) {}
    void start(Deliver deliver, Started started, Stopped stopped) override {
        if (start_ == Start::fails) {
            if (started) started(std::string("no sound server"));
            return;
        }
        if (start_ == Start::waits) {
            held_ = std::move(started);
            return;
        }
        tone_.start(std::move(deliver), std::move(started), std::move(stopped));
    }
    void stop() override {
        stopped_ = true;
        tone_.stop();
    }
    bool running() const override { return tone_.running(); }
    void fail() { tone_.failNow("the sound server went away"); }
    // The waiting start ends: the server refuses (the tone is not started either way).
    void answer(const std::string& failure) {
        if (held_) std::exchange(held_, nullptr)(failure);
    }
    bool stopped() const { return stopped_; }

private:
    Start start_;
    ToneAudioCapture tone_;
    Started held_;
    bool stopped_ = false;
};

class SideSound : public ::testing::Test {
protected:
    SideSound() : installed(installedPlatformBackends().value()) {
        KGAuxiliaryAudio::Host host;
        host.captureEpoch = [this] { return epoch; };
        host.captureRunning = [this] { return capturing; };
        host.soundWanted = [this] { return wanted; };
        host.processAudio = [this](const AudioSampleBuffer&) { ++buffers; };
        host.changed = [this] { ++changes; };
        // Each sound capture the session starts comes from the installed backend.
        auto backends = installed;
        backends.audioCapture = [this]() -> std::shared_ptr<AudioCapture> {
            const auto start = script.empty() ? ScriptedCapture::Start::starts : script.front();
            if (!script.empty()) script.pop_front();
            last = std::make_shared<ScriptedCapture>(start);
            ++attempts;
            return last;
        };
        installPlatformBackends(std::move(backends));
        aux = std::make_unique<KGAuxiliaryAudio>(host, clock);
    }
    ~SideSound() override {
        aux.reset();
        installPlatformBackends(installed);
    }

    void waitForMain(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A start reports back on the main thread's next turn.
    void settle() {
        waitForMain([&] { return !aux->qelAuxAudioStarting(); });
    }
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        settle();
    }

    PlatformBackends installed;
    FakeClock clock;
    uint64_t epoch = 7;
    bool capturing = true;
    bool wanted = true;
    std::atomic<int> buffers{0};
    int changes = 0;
    int attempts = 0;
    static constexpr auto kStarts = ScriptedCapture::Start::starts;
    static constexpr auto kFails = ScriptedCapture::Start::fails;
    static constexpr auto kWaits = ScriptedCapture::Start::waits;
    std::deque<ScriptedCapture::Start> script;
    std::shared_ptr<ScriptedCapture> last;
    std::unique_ptr<KGAuxiliaryAudio> aux;
};

} // namespace

TEST_F(SideSound, RetriesAfterTwoFiveAndTenSecondsThenGivesUp) {
    sessiontest::SessionLogCapture log;
    script = {kFails, kFails, kFails, kFails};
    aux->captureStarted(3, epoch);
    settle();
    EXPECT_EQ(aux->qelAuxAudioDisplayID(), 3u);
    EXPECT_EQ(aux->qelAuxAudioRetries(), 1);
    for (auto [wait, attemptsAfter] :
         {std::pair{1999ms, 1}, {1ms, 2}, {4999ms, 2}, {1ms, 3}, {10s, 4}, {60s, 4}}) {
        advance(wait);
        EXPECT_EQ(attempts, attemptsAfter) << "after " << clock.uptime().count();
    }
    EXPECT_EQ(aux->qelAuxAudioRetries(), 3);
    EXPECT_FALSE(aux->qelCapturingAudio());
    EXPECT_EQ(log.count(log.connectionLines(), "capture: auxiliary audio unavailable: no sound server"),
              size_t(attempts))
        << "said at every failure, the first start's and each retry's";
    EXPECT_EQ(log.count(log.notes(), "[qel] capture: the sound stream did not come back"), 1u);
}

TEST_F(SideSound, ASuccessfulRetryResetsTheCountAndAStopStartsAFreshSequence) {
    sessiontest::SessionLogCapture log;
    script = {kFails, kFails, kStarts};
    aux->captureStarted(1, epoch);
    settle();
    advance(2s);
    advance(5s);
    ASSERT_TRUE(aux->qelCapturingAudio());
    EXPECT_EQ(aux->qelAuxAudioRetries(), 0);
    waitForMain([&] { return buffers > 0; });
    EXPECT_GT(buffers.load(), 0);

    EXPECT_EQ(log.count(log.notes(), "[qel] capture: the sound stream beside the direct picture is back"),
              1u);

    // The server goes away mid-stream and stays away for one retry, which says so once more.
    script = {kFails, kStarts};
    last->fail();
    waitForMain([&] { return !aux->qelCapturingAudio(); });
    EXPECT_FALSE(aux->qelCapturingAudio());
    EXPECT_EQ(aux->qelAuxAudioRetries(), 1);
    advance(2s);
    EXPECT_FALSE(aux->qelCapturingAudio());
    advance(5s);
    EXPECT_TRUE(aux->qelCapturingAudio());
    EXPECT_EQ(changes, 3); // on, off, on
    EXPECT_EQ(log.count(log.connectionLines(), "capture: auxiliary audio unavailable:"), 3u)
        << "two failures before the first stream, one before the second";
    EXPECT_EQ(log.count(log.notes(), "[qel] capture: the sound stream beside the direct picture is back"),
              2u);
}

// A server slow to answer: the start is under way on the capture's own thread and nothing waits for
// it; the retries count from its answer, not from its start, and a start let go (a stop, a capture
// restart) changes nothing when it answers late.
TEST_F(SideSound, AStartUnderWayHoldsNothingAndOneLetGoChangesNothingWhenItAnswers) {
    sessiontest::SessionLogCapture log;
    script = {kWaits};
    aux->captureStarted(1, epoch);
    auto slow = last;
    EXPECT_TRUE(aux->qelAuxAudioStarting());
    clock.advance(30s);
    EXPECT_TRUE(aux->qelAuxAudioStarting());
    EXPECT_EQ(aux->qelAuxAudioRetries(), 0) << "no retry while the first start waits";
    EXPECT_EQ(clock.pendingTimers(), 0u);
    slow->answer("Timeout");
    settle();
    EXPECT_EQ(log.count(log.connectionLines(), "capture: auxiliary audio unavailable: Timeout"), 1u);
    EXPECT_EQ(aux->qelAuxAudioRetries(), 1);

    // The retry's start waits too; a stop lets it go, and its late answer changes nothing.
    script = {kWaits};
    clock.advance(2s);
    ASSERT_TRUE(aux->qelAuxAudioStarting());
    auto retry = last;
    aux->stop();
    EXPECT_FALSE(aux->qelAuxAudioStarting());
    EXPECT_TRUE(retry->stopped());
    retry->answer("Timeout");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(aux->qelAuxAudioRetries(), 1) << "no further retry after the stop";
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // A capture restart while a start waits: the new capture's start is the one that counts.
    script = {kWaits, kStarts};
    aux->captureStarted(1, epoch);
    auto old = last;
    ++epoch;
    aux->captureStarted(2, epoch);
    EXPECT_TRUE(old->stopped());
    old->answer("Timeout");
    settle();
    EXPECT_TRUE(aux->qelCapturingAudio());
    EXPECT_EQ(aux->qelAuxAudioRetries(), 0);
    EXPECT_EQ(log.count(log.connectionLines(), "capture: auxiliary audio unavailable:"), 1u);
}

TEST_F(SideSound, StaleWorkAndUnwantedSoundDoNothing) {
    wanted = false;
    aux->captureStarted(1, epoch);
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(aux->qelAuxAudioRetries(), 0);

    wanted = true;
    script = {kFails};
    aux->captureStarted(1, epoch);
    settle();
    wanted = false; // switched off while the retry sleeps: it ends quietly
    advance(2s);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(aux->qelAuxAudioRetries(), 1);

    wanted = true;
    aux->captureStarted(1, epoch);
    settle();
    ASSERT_TRUE(aux->qelCapturingAudio());
    auto running = last;
    aux->qelAuxAudioStopped(epoch, 999, "an old stream");
    EXPECT_TRUE(aux->qelCapturingAudio()) << "a stop of a stream that is no longer current changes nothing";
    ++epoch; // a capture restart
    running->fail();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(aux->qelCapturingAudio());
    aux->stop();
    EXPECT_FALSE(aux->qelCapturingAudio());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}
