#include "model/QELLocalAudioMute.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseOutputMuteControl.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/PrivateSoundServer.h"
#include "testing/SilentSoundServer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivane {
namespace {

using Held = QELLocalAudioMute::Held;

// With two silent sinks, "speakers" (the default) and "headphones".
using testkit::PrivateSoundServer;

std::optional<OutputMuteControl::Output> ask(OutputMuteControl& control, const std::string& name) {
    std::optional<std::optional<OutputMuteControl::Output>> answer;
    control.output(name, [&](auto output) { answer = output; });
    testkit::spinUntil([&] { return answer.has_value(); });
    return answer ? *answer : std::nullopt;
}

TEST(LocalMuteOnASoundServer, TheRelayKeepsItsSoundWhileMutingIsWanted) {
    PrivateSoundServer server;
    std::string reason;
    if (!server.start(reason)) SKIP_MISSING_PART() << reason;
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    auto control = std::make_shared<PulseOutputMuteControl>();

    // What the relay records: the default output's monitor.
    std::atomic<float> peak{0};
    PulseAudioCapture capture;
    capture.start(
        [&](const AudioSampleBuffer& buffer) {
            const auto* samples = reinterpret_cast<const float*>(buffer.planes[0].data());
            float loudest = 0;
            for (size_t i = 0; i < buffer.planes[0].size() / sizeof(float); ++i)
                loudest = std::max(loudest, std::fabs(samples[i]));
            peak = loudest;
        },
        nullptr, nullptr);
    server.playTone("speakers", 20);
    ASSERT_TRUE(testkit::spinUntil([&] { return peak > 0.1f; }));

    auto defaults = std::make_shared<MemoryUserDefaults>();
    QELLocalAudioMute mute(defaults, [&] { return control; });
    mute.setWanted(true);
    mute.holdDefaultOutput();
    ASSERT_TRUE(testkit::spinUntil([&] { return mute.held().has_value(); }));
    // A null sink mutes only in software: left playing, and the relay still hears the tone.
    EXPECT_EQ(mute.held(), (Held{"speakers", false}));
    EXPECT_FALSE(defaults->string(QELLocalAudioMute::kMutedOutputKey));
    const auto speakers = ask(*control, "speakers");
    ASSERT_TRUE(speakers);
    EXPECT_FALSE(speakers->muted);
    EXPECT_FALSE(speakers->hardwareMute);
    peak = 0;
    EXPECT_TRUE(testkit::spinUntil([&] { return peak > 0.1f; }));
    size_t told = 0;
    for (const auto& entry : log->all())
        told += entry.message == "[qel] not muting this computer's speakers: muting would silence the relay";
    EXPECT_EQ(told, 1u);

    // The person picks the other output: the hold follows it.
    ASSERT_TRUE(server.pactl({"set-default-sink", "headphones"}));
    EXPECT_TRUE(testkit::spinUntil([&] { return mute.held() == Held{"headphones", false}; }));

    // What muting in software would do: the relay's sound goes silent.
    std::optional<std::string> error = std::string("no answer");
    control->setMuted("speakers", true, [&](auto e) { error = e; });
    ASSERT_TRUE(testkit::spinUntil([&] { return !error; }));
    EXPECT_TRUE(testkit::spinUntil([&] { return peak < 1e-4f; }));

    mute.release();
    capture.stop();
    control.reset();
    UnifiedLog::setShared(nullptr);
}

TEST(LocalMuteOnASoundServer, AnEarlierRunsMuteIsKeptUntilTheServerComesAndThenUndone) {
    if (!PrivateSoundServer::installed()) SKIP_MISSING_PART() << "pulseaudio is not installed";
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    auto lines = [&](const std::string& text) {
        size_t count = 0;
        for (const auto& entry : log->all())
            count += entry.message == text;
        return count;
    };
    PrivateSoundServer server;
    server.pointClientsHere(); // not started yet: the launch finds no sound server
    auto control = std::make_shared<PulseOutputMuteControl>();
    auto defaults = std::make_shared<MemoryUserDefaults>();
    defaults->setString(QELLocalAudioMute::kMutedOutputKey, "speakers");
    FakeClock clock; // the retries wait for the test
    QELLocalAudioMute mute(
        defaults, [&] { return control; }, clock);
    mute.restoreAfterCrash();
    ASSERT_TRUE(testkit::spinUntil([&] { return mute.awaitingServer(); }));
    EXPECT_EQ(defaults->string(QELLocalAudioMute::kMutedOutputKey), "speakers");
    const std::string away =
        "[qel] the sound server does not answer; this computer's speakers are unmuted once it does";
    EXPECT_EQ(lines(away), 1u);

    // The server comes with the speakers as the earlier run left them; the next try unmutes.
    std::string reason;
    ASSERT_TRUE(server.start(reason)) << reason;
    ASSERT_TRUE(server.pactl({"set-sink-mute", "speakers", "1"}));
    const auto leftMuted = ask(*control, "speakers");
    ASSERT_TRUE(leftMuted && leftMuted->muted);
    clock.advance(QELLocalAudioMute::kServerRetryInterval);
    EXPECT_TRUE(testkit::spinUntil([&] { return !defaults->string(QELLocalAudioMute::kMutedOutputKey); }));
    EXPECT_FALSE(mute.awaitingServer());
    const auto speakers = ask(*control, "speakers");
    ASSERT_TRUE(speakers);
    EXPECT_FALSE(speakers->muted);
    EXPECT_EQ(lines("[qel] unmuted this computer's speakers left muted by an earlier run"), 1u);
    EXPECT_EQ(lines(away), 1u);
    control.reset();
    UnifiedLog::setShared(nullptr);
}

// A server that takes the connection and never answers: requests wait on the control's own queue,
// a connection's time-out each. The quit's flush waits for one at most, not for all of them, and
// the control goes away without asking the rest.
TEST(LocalMuteOnASoundServer, ASilentServerHoldsNeitherTheQuitNorTheControlsEnd) {
    testkit::SilentSoundServer server;
    std::string reason;
    ASSERT_TRUE(server.listening(&reason)) << reason;
    auto control = std::make_shared<PulseOutputMuteControl>();
    auto answers = std::make_shared<std::atomic<int>>(0);
    constexpr int kRequests = 4;
    for (int i = 0; i < kRequests / 2; ++i) {
        control->setMuted("speakers", false, [answers](auto) { ++*answers; });
        control->defaultOutput([answers](auto) { ++*answers; });
    }
    ASSERT_TRUE(testkit::spinUntil([&] { return server.holdsAClient(); }));
    const auto connect = std::chrono::milliseconds(PulseOutputMuteControl::kConnectTimeoutMs);
    auto at = std::chrono::steady_clock::now();
    control->flush();
    EXPECT_LT(std::chrono::steady_clock::now() - at, 2 * connect)
        << "the flush waited for every request (" << kRequests << " time-outs)";
    at = std::chrono::steady_clock::now();
    control.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - at, 2 * connect) << "the end waited for the queued requests";
    EXPECT_TRUE(testkit::spinUntil([&] { return answers->load() == kRequests; }))
        << "every request is answered, as no server";
}

} // namespace
} // namespace lumivane
