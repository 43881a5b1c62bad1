// The session's sound on the ordinary capture path (not the direct stream): this computer's sound
// from a sound server of the test's own, or no sound at all where it cannot be recorded, and sound
// that comes back with the server. Retries run on the fake clock; the server, the capture and the
// receiver in real time.
#include "DisplayCaptureFixture.h"

#include "platform/sim/RecordingEventSystem.h"
#include "session/KGSessionMedia.h"
#include "testing/MissingPart.h"
#include "testing/PrivateSoundServer.h"
#include "testing/SilentSoundServer.h"

using namespace lumivane;
using namespace lumivane::sessiontest;
using testkit::PrivateSoundServer;
using Case = KGDisplaySenderStatusState::Case;

namespace {

constexpr const char* kUnavailable = "capture: auxiliary audio unavailable: ";

class SoundCapture : public DisplayCapture {
protected:
    void SetUp() override {
        DisplayCapture::SetUp();
        if (!PrivateSoundServer::installed()) SKIP_MISSING_PART() << "pulseaudio is not installed";
        // Another display: the extended desktop takes the ordinary capture stream.
        displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
        makeBareSession(KGDisplayCaptureSource::extendedDesktop);
        session->setAudioEnabled(true);
        session->setAudioAddonAvailable(true);
        auto media = KGSessionMedia::install(*session, captureOptions(), events);
        hooks = media.display;
        sound = media.inputSound;
    }

    void startStreaming() {
        connectAndStart();
        ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::captureActive; }))
            << logDump();
        ASSERT_TRUE(hooks->hasScreenCaptureStream());
        ASSERT_FALSE(session->capture().qelExtendedUsesDirect);
    }
    KGAuxiliaryAudio& aux() { return sound->auxiliaryAudio(); }
    // The sound start reports back on its own time: the sound server's answer.
    bool soundStartAnswered() {
        return waitUntil([&] { return !aux().qelAuxAudioStarting(); });
    }
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        ASSERT_TRUE(soundStartAnswered());
    }
    size_t unavailableLines() const { return log->count(log->connectionLines(), kUnavailable); }
    uint64_t soundPackets() const { return receiver->summary().soundPackets; }
    // A control record sent now has reached the receiver: so has all sound sent before it.
    bool linkDrained() {
        const auto seen = receiver->summary().controlPackets;
        session->sendVolumeUpdate();
        return waitForReceiver([&](const auto& s) { return s.controlPackets > seen; });
    }

    std::shared_ptr<RecordingEventSystem> events = std::make_shared<RecordingEventSystem>();
    std::shared_ptr<KGSessionInputSoundHooks> sound;
};

} // namespace

TEST_F(SoundCapture, TheReceiverGetsThisComputersSoundOrNone) {
    enum class Server { missing, refusing, present };
    const struct {
        const char* name;
        Server server;
        bool sound;
        const char* reason; // of the unavailable line
    } cases[] = {
        {"no server", Server::missing, false, "Connection refused"},
        {"a server that refuses", Server::refusing, false, "Access denied"},
        {"a server", Server::present, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir nowhere;
        std::optional<PrivateSoundServer> server;
        if (c.server == Server::missing) {
            qputenv("PULSE_SERVER",
                    QByteArray::fromStdString("unix:" + (nowhere.path() / "native").string()));
        } else {
            PrivateSoundServer::Options options;
            options.refusesClients = c.server == Server::refusing;
            server.emplace(options);
            std::string reason;
            ASSERT_TRUE(server->start(reason)) << reason;
        }
        const size_t linesBefore = unavailableLines();
        const uint64_t packetsBefore = soundPackets();
        startStreaming();
        ASSERT_TRUE(soundStartAnswered());
        if (c.sound) {
            EXPECT_TRUE(session->capture().qelCapturingAudio);
            EXPECT_TRUE(waitForReceiver([&](const auto& s) { return s.soundPackets >= packetsBefore + 20; }));
            EXPECT_EQ(unavailableLines(), linesBefore);
            EXPECT_EQ(aux().qelAuxAudioRetries(), 0);
        } else {
            EXPECT_FALSE(session->capture().qelCapturingAudio);
            EXPECT_EQ(unavailableLines(), linesBefore + 1);
            EXPECT_TRUE(hasLogLine(kUnavailable + std::string(c.reason))) << logDump();
            EXPECT_EQ(aux().qelAuxAudioRetries(), 1) << "the first retry is scheduled";
            // The first retry (2 s on) fails the same way and says so too; the next one is scheduled.
            advance(2s);
            EXPECT_EQ(aux().qelAuxAudioRetries(), 2);
            EXPECT_EQ(unavailableLines(), linesBefore + 2);
            ASSERT_TRUE(linkDrained());
            EXPECT_EQ(soundPackets(), packetsBefore) << "no sound in place of this computer's";
        }
        session->stop(true);
        if (c.server == Server::missing) qunsetenv("PULSE_SERVER");
    }
}

TEST_F(SoundCapture, SoundComesBackWithTheSoundServer) {
    PrivateSoundServer server;
    std::string reason;
    ASSERT_TRUE(server.start(reason)) << reason;
    startStreaming();
    ASSERT_TRUE(soundStartAnswered());
    ASSERT_TRUE(waitForReceiver([](const auto& s) { return s.soundPackets >= 20; }));
    ASSERT_TRUE(session->capture().qelCapturingAudio);

    // The server goes away mid-stream: this computer plays the sound, and a retry waits 2 s.
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !session->capture().qelCapturingAudio; })) << logDump();
    EXPECT_TRUE(hasPlain("Lumivane: auxiliary audio stream stopped: "));
    EXPECT_TRUE(hasNote("[qel] capture: the sound stream beside the direct picture stopped ("));
    EXPECT_EQ(aux().qelAuxAudioRetries(), 1);
    ASSERT_TRUE(linkDrained());
    const uint64_t away = soundPackets();

    // Still away at the first retry: said, nothing sent, the next retry 5 s on.
    advance(2s);
    EXPECT_EQ(aux().qelAuxAudioRetries(), 2);
    EXPECT_EQ(unavailableLines(), 1u);
    ASSERT_TRUE(linkDrained());
    EXPECT_EQ(soundPackets(), away);

    // Back before the second retry: the sound resumes with it.
    ASSERT_TRUE(server.start(reason)) << reason;
    advance(4999ms);
    EXPECT_FALSE(session->capture().qelCapturingAudio);
    advance(1ms);
    EXPECT_TRUE(session->capture().qelCapturingAudio);
    EXPECT_TRUE(hasNote("[qel] capture: the sound stream beside the direct picture is back"));
    EXPECT_EQ(aux().qelAuxAudioRetries(), 0);
    EXPECT_TRUE(waitForReceiver([&](const auto& s) { return s.soundPackets >= away + 20; }));
}

// A sound server that takes the connection and never answers: the picture streams while the sound
// start waits on its own thread, this computer keeps its sound meanwhile, and the session's stop
// lets the waiting start go at once.
TEST_F(SoundCapture, ThePictureStreamsWhileASilentSoundServerHoldsTheSoundStart) {
    testkit::SilentSoundServer server;
    std::string reason;
    ASSERT_TRUE(server.listening(&reason)) << reason;
    startStreaming();
    ASSERT_TRUE(waitUntil([&] { return server.holdsAClient(); }));
    const uint64_t frames = receiver->summary().frames;
    ASSERT_TRUE(waitForReceiver([&](const auto& s) { return s.frames > frames; })) << logDump();
    EXPECT_TRUE(server.holdsAClient()) << "the sound start still waits for its answer";
    EXPECT_TRUE(aux().qelAuxAudioStarting());
    EXPECT_FALSE(session->capture().qelCapturingAudio);
    EXPECT_EQ(unavailableLines(), 0u);

    session->stop(true);
    EXPECT_FALSE(aux().qelAuxAudioStarting());
    EXPECT_TRUE(waitUntil([&] { return server.closedByClient() == server.taken(); }))
        << "the stop let go of the connection";
    EXPECT_EQ(unavailableLines(), 0u);
}
