// Sound, inbound input and the cable test through a real display session against the test
// receiver: the hooks laid over the session's display and capture work.
#include "SessionTestKit.h"
#include "platform/sim/RecordingEventSystem.h"
#include "platform/sim/ToneAudioCapture.h"
#include "session/KGSessionInputSoundHooks.h"

using namespace lumivane;
using namespace lumivane::sessiontest;

namespace {

class SessionMedia : public SessionFixture {
protected:
    std::shared_ptr<RecordingEventSystem> events = std::make_shared<RecordingEventSystem>();
    std::shared_ptr<RecordingCaptureHooks> inner = std::make_shared<RecordingCaptureHooks>();
};

KGMonitorInputEvent inputEvent(std::string kind, std::optional<int64_t> dx = {},
                               std::optional<uint16_t> key = {}) {
    KGMonitorInputEvent e;
    e.kind = std::move(kind);
    e.dx = dx;
    e.keyCode = key;
    return e;
}

} // namespace

TEST_F(SessionMedia, TheReceiverInControlDrivesThisComputer) {
    auto options = receiverOptions();
    options.script.inputEvents = {inputEvent("move", 25), inputEvent("keyDown", {}, 12),
                                  inputEvent("keyUp", {}, 12)};
    startReceiver(options);
    auto session = makeSession();
    auto hooks = KGSessionInputSoundHooks::install(*session, inner, events);
    session->setInputControlRole(KGInputControlRole::receiverMaster);
    events->setPointer(EventPoint{100, 100});
    ASSERT_TRUE(connectSecured(*session));
    ASSERT_TRUE(waitUntil([&] { return events->keyEvents().size() == 2; })) << logDump();
    EXPECT_EQ(events->pointerLocation(), (EventPoint{125, 100}));
    EXPECT_EQ(inner->inputEvents.size(), 3u) << "the inner hooks still see every event";
    session->setInputControlRole(KGInputControlRole::off);
    session->stop(false);
}

TEST_F(SessionMedia, SoundFollowsTheProfileAndStopsWithTheSession) {
    startReceiver();
    auto session = makeSession();
    session->setAudioEnabled(true);
    auto hooks = KGSessionInputSoundHooks::install(*session, inner, events);
    ASSERT_TRUE(connectSecured(*session));
    ASSERT_TRUE(waitUntil([&] { return inner->count("profile") == 1; }));
    ToneAudioCapture::Options tone;
    tone.description.sampleRate = 44100;
    tone.framesPerBuffer = 441;
    for (int64_t first = 0; first < 4410; first += 441)
        hooks->soundRelay().processAudio(ToneAudioCapture::makeBuffer(tone, first, 441));
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.soundPackets == 10; }));
    session->stop(false);
    hooks->soundRelay().processAudio(ToneAudioCapture::makeBuffer(tone, 0, 441));
    spin(200ms);
    EXPECT_EQ(receiver->summary().soundPackets, 10u) << "no link after the stop";
}

TEST_F(SessionMedia, ACableTestMeasuresThenStopsTheSession) {
    startReceiver();
    auto session = makeSession();
    auto hooks = KGSessionInputSoundHooks::install(*session, inner, events);
    KGCableTest::Options small;
    small.packets = 40;
    hooks->setCableTestOptions(small);

    auto idle = makeSession();
    idle->setReceiverIP("");
    KGSessionInputSoundHooks::startCableTest(*idle);
    EXPECT_FALSE(idle->isCableTesting()) << "no address to dial";

    session->setCableTestResult(1.0);
    KGSessionInputSoundHooks::startCableTest(*session);
    EXPECT_TRUE(session->isCableTesting());
    EXPECT_FALSE(session->cableTestResult());
    KGSessionInputSoundHooks::startCableTest(*session); // already running: nothing
    // The dial pairs as any connection does.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (session->qelSecurity().kind() == QELSecurityState::Kind::needsCode &&
                !receiver->offeredCode().empty())
                session->qelSubmitPairingCode(receiver->offeredCode());
            return !session->isCableTesting();
        },
        60s))
        << logDump();
    ASSERT_TRUE(session->cableTestResult()) << logDump();
    EXPECT_GT(*session->cableTestResult(), 0.0);
    EXPECT_EQ(session->statusState().kind(), KGDisplaySenderStatusState::Case::stopped);
    EXPECT_FALSE(session->isCableTestConnection());
    EXPECT_EQ(inner->count("profile"), 0u) << "no display or capture on a cable test";
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.fillerPackets == 40; }));
}
