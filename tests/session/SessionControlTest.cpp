// The control messages a secured session sends, as the test receiver records them, their gates,
// what the session takes from the receiver (display tweaks, clipboard, input), and the heartbeat.
#include "SessionTestKit.h"

#include "link/KGMonitorProtocol.h"
#include "platform/sim/FakeClock.h"

#include <nlohmann/json.hpp>

using namespace lumivane;
using namespace lumivane::sessiontest;
using Kind = QELSecurityState::Kind;

namespace {

class SessionControl : public SessionFixture {
protected:
    std::unique_ptr<KGDisplaySenderSession> secured(testreceiver::TestReceiverOptions options,
                                                    Clock* clock = nullptr) {
        startReceiver(options);
        auto session = makeSession(KGDisplaySenderLanguage::english, clock);
        EXPECT_TRUE(connectSecured(*session)) << logDump();
        EXPECT_TRUE(waitForReceiver(
            [](const auto& s) { return s.hellos == 2 && s.controlsNamed("volume").size() == 2; }));
        return session;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : receiver->summary().controls)
            out.push_back(entry.substr(0, entry.find(" {")));
        return out;
    }
    static nlohmann::json json(const std::string& text) { return nlohmann::json::parse(text); }
};

} // namespace

TEST_F(SessionControl, SessionReadyAndTheProfileEachSendHelloModeBrightnessAndVolume) {
    auto session = secured(receiverOptions());
    const std::vector<std::string> four = {"hello", "input control mode", "brightness", "volume"};
    std::vector<std::string> eight = four;
    eight.insert(eight.end(), four.begin(), four.end());
    EXPECT_EQ(names(), eight);

    const auto summary = receiver->summary();
    auto hello = json(summary.controlsNamed("hello").front());
    EXPECT_EQ(hello["senderName"], QELPairingStore::hostName());
    EXPECT_EQ(hello["uiLanguage"], "en");
    EXPECT_EQ(hello["capturePreset"], "1440p · 30 Hz");
    EXPECT_EQ(hello["captureSource"], "Desktop mirror");
    EXPECT_EQ(hello["captureWidth"], 2560);
    EXPECT_EQ(hello["captureHeight"], 1440);
    EXPECT_EQ(hello["codec"], "H.264");
    EXPECT_FALSE(hello.contains("receiverRenderer"));
    EXPECT_EQ(json(summary.controlsNamed("input control mode").front())["mode"], "off");
    EXPECT_EQ(json(summary.controlsNamed("brightness").front())["level"], 1.0);
    EXPECT_EQ(json(summary.controlsNamed("volume").front())["level"], 0.5);
    EXPECT_TRUE(services->inputDebugLines.size() >= 2);
    EXPECT_EQ(services->inputDebugLines.front(), "sender send control mode update off to 127.0.0.1");
    EXPECT_EQ(summary.unsealedRejected, 0u);
}

TEST_F(SessionControl, EachSettingReachesTheReceiverSealedUnlessItsGateIsClosed) {
    auto session = secured(receiverOptions());
    session->setBrightness(0.25);
    session->setVolume(0.75);
    session->setAudioEnabled(false);
    session->setVolume(0.1); // gated: sound is off
    session->setAudioEnabled(true);
    session->setAudioAddonAvailable(false);
    session->setVolume(0.2); // gated: no sound add-on
    session->setNightShiftEnabled(true);
    session->setInputControlRole(KGInputControlRole::receiverMaster);
    session->sendInputControlModeUpdate();
    KGMonitorInputEvent event;
    event.kind = "move";
    event.dx = 3;
    event.dy = -4;
    session->sendInputEvent(event);
    session->setLanguage(KGDisplaySenderLanguage::german);
    session->setCapturePreset(KGDisplayCapturePreset::crisp2160p60);
    session->setQelReceiverRenderer("metal");
    session->sendHello();
    session->sendClipboardText("hello from the sender");

    ASSERT_TRUE(waitForReceiver([](const auto& s) { return !s.controlsNamed("clipboard").empty(); }));
    const auto summary = receiver->summary();
    EXPECT_EQ(summary.controlsNamed("brightness").back(), R"({"level":0.25})");
    EXPECT_EQ(summary.controlsNamed("volume").size(), 3u);
    EXPECT_EQ(summary.controlsNamed("volume").back(), R"({"level":0.75})");
    EXPECT_EQ(summary.controlsNamed("display tweaks").back(), R"({"nightShift":true,"trueTone":false})");
    EXPECT_EQ(json(summary.controlsNamed("input control mode").back())["mode"], "receiverMaster");
    EXPECT_EQ(summary.controlsNamed("input event").back(), R"({"kind":"move","dx":3,"dy":-4})");
    EXPECT_EQ(summary.controlsNamed("language update").back(), R"({"uiLanguage":"de"})");
    auto hello = json(summary.controlsNamed("hello").back());
    EXPECT_EQ(hello["uiLanguage"], "de");
    EXPECT_EQ(hello["capturePreset"], "Smooth · 4K 60"); // receivers know the English and Chinese names only
    EXPECT_EQ(hello["captureWidth"], 3840);
    EXPECT_EQ(hello["codec"], "HEVC");
    EXPECT_EQ(hello["receiverRenderer"], "metal");
    EXPECT_EQ(json(summary.controlsNamed("clipboard").back())["text"], "hello from the sender");
    EXPECT_TRUE(waitUntil(
        [&] { return log->count(log->notes(), "[qel] clipboard: sent under 100 bytes to the iMac"); }));
    EXPECT_EQ(summary.unsealedRejected, 0u);
    EXPECT_EQ(summary.violationCount, 0u);

    // Input events leave only while connected.
    session->stop(true);
    session->sendInputEvent(event);
    spin(200ms);
    EXPECT_EQ(receiver->summary().controlsNamed("input event").size(), 1u);
}

TEST_F(SessionControl, AClipboardTooLargeForOnePacketIsNotSent) {
    auto session = secured(receiverOptions());
    // The sealed record would be one byte over the frame limit.
    const size_t json = KGMonitorProtocol::kMaxPacketLength - 18 + 1;
    session->sendClipboardText(std::string(json - std::string(R"({"text":""})").size(), 'x'));
    EXPECT_EQ(
        log->count(log->notes(), "[qel] clipboard: not sent, over 10 KB is more than a packet can carry"),
        1u);
    session->sendBrightnessUpdate();
    ASSERT_TRUE(waitForReceiver([](const auto& s) { return s.controlsNamed("brightness").size() == 3; }));
    EXPECT_TRUE(receiver->summary().controlsNamed("clipboard").empty());
    EXPECT_EQ(log->count(log->notes(), "clipboard: sent"), 0u);
    EXPECT_TRUE(session->isConnected());
}

TEST_F(SessionControl, ReceivedTweaksAreAdoptedWithoutAnEcho) {
    auto options = receiverOptions();
    options.script.displayTweaks = KGMonitorDisplayTweaks{true, true};
    options.script.actionDelay = 200ms;
    auto session = secured(options);
    ASSERT_TRUE(waitUntil([&] { return session->nightShiftEnabled() && session->trueToneEnabled(); }));
    spin(300ms);
    EXPECT_TRUE(receiver->summary().controlsNamed("display tweaks").empty());
}

TEST_F(SessionControl, ReceivedClipboardAndInputAreTakenOnlyWhileTheReceiverControls) {
    auto inputs = [] {
        std::vector<KGMonitorInputEvent> events(3);
        events[0].kind = "keyDown";
        events[0].keyCode = 12;
        events[1].kind = "switchNextTarget";
        events[2].kind = "switchPrevSpace";
        return events;
    };
    for (auto role : {KGInputControlRole::off, KGInputControlRole::receiverMaster}) {
        SCOPED_TRACE(std::string(rawValue(role)));
        auto options = receiverOptions();
        options.script.clipboardText = std::string(150, 'c');
        options.script.inputEvents = inputs();
        options.script.actionDelay = 300ms;
        auto hooks = std::make_shared<RecordingCaptureHooks>();
        std::vector<int> switches;
        startReceiver(options);
        auto session = makeSession();
        session->setCaptureHooks(hooks);
        session->setInputControlRole(role);
        session->onRemoteSwitchRequest = [&](int direction) { switches.push_back(direction); };
        ASSERT_TRUE(connectSecured(*session));
        const bool controls = role == KGInputControlRole::receiverMaster;
        ASSERT_TRUE(waitUntil([&] {
            return log->count(log->notes(), "[qel] clipboard: ") > 0 &&
                   (!controls || hooks->spaces.size() == 1);
        }));
        spin(200ms);
        if (controls) {
            EXPECT_EQ(services->pasteboard, std::vector<std::string>{std::string(150, 'c')});
            EXPECT_EQ(log->count(log->notes(), "[qel] clipboard: took 100 bytes-10 KB from the iMac"), 1u);
            ASSERT_EQ(hooks->inputEvents.size(), 1u);
            EXPECT_EQ(hooks->inputEvents[0].keyCode, 12);
            EXPECT_EQ(switches, std::vector<int>{1});
            EXPECT_EQ(hooks->spaces, std::vector<int>{-1});
            EXPECT_EQ(session->receivedInputEventCount(), 3u);
        } else {
            EXPECT_TRUE(services->pasteboard.empty());
            EXPECT_EQ(log->count(log->notes(),
                                 "[qel] clipboard: left the iMac's 100 bytes-10 KB (only taken while "
                                 "the iMac controls, encrypted)"),
                      1u);
            EXPECT_TRUE(hooks->inputEvents.empty());
            EXPECT_TRUE(switches.empty());
            EXPECT_EQ(session->receivedInputEventCount(), 0u);
        }
        session->stop(true);
        receiver->stop();
    }
}

TEST_F(SessionControl, HeartbeatsCountOneTwoThreeEveryTwoSeconds) {
    FakeClock clock;
    auto session = secured(receiverOptions(), &clock);
    ASSERT_TRUE(session->heartbeat());
    clock.advance(1900ms);
    spin(100ms);
    EXPECT_EQ(receiver->summary().heartbeats, 0u);
    for (uint64_t beat = 1; beat <= 3; ++beat) {
        clock.advance(beat == 1 ? 100ms : 2s);
        ASSERT_TRUE(waitForReceiver([&](const auto& s) { return s.heartbeats == beat; })) << beat;
    }
    const auto summary = receiver->summary();
    EXPECT_EQ(summary.firstHeartbeat, 1u);
    EXPECT_EQ(summary.lastHeartbeat, 3u);
    EXPECT_EQ(summary.heartbeatOutOfOrder, 0u);

    // The stop ends the heartbeat: no beat follows.
    session->stop(true);
    EXPECT_FALSE(session->heartbeat());
    clock.advance(4s);
    spin(200ms);
    EXPECT_EQ(receiver->summary().heartbeats, 3u);
}
