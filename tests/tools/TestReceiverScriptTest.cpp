// Each scripted behaviour, as a sender meets it over loopback.
#include "EncodedStream.h"
#include "ReceiverFixture.h"

using namespace lumivane;
using namespace lumivane::testkit;
using Type = KGMonitorPacketType;
using Summary = testreceiver::TestReceiverSummary;

namespace {

class TestReceiverScriptTest : public ReceiverFixture {};

TEST_F(TestReceiverScriptTest, LegacyAnswersWithAPlainProfileBeforeAnyHandshake) {
    options.script.legacy = true;
    startReceiver();
    auto peer = connectPeer();
    auto profile = peer->receive();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->type, Type::displayProfile);
    EXPECT_FALSE(profile->sealed);
    EXPECT_TRUE(KGMonitorDisplayProfile::decode(profile->payload));

    // It ignores the secure hello, takes plain picture-and-sound packets, and refuses plain input.
    uint32_t events = peer->handshake(nullptr, ms(300));
    EXPECT_EQ(events, 0u);
    ASSERT_TRUE(peer->sendPlain(Type::heartbeat, std::vector<uint8_t>{'{', '"', 's', 'e', 'q', 'u', 'e', 'n',
                                                                      'c', 'e', '"', ':', '1', '}'}));
    ASSERT_TRUE(peer->sendPlain(Type::clipboard, std::vector<uint8_t>{'{', '}'}));
    auto summary = waitUntil([](const Summary& s) { return s.heartbeats == 1 && s.unsealedRejected == 1; });
    EXPECT_EQ(summary.security, "legacy");
    EXPECT_EQ(summary.secured, 0u);
    EXPECT_EQ(summary.profilesSent, 1u);
}

TEST_F(TestReceiverScriptTest, SilentNeverAnswersTheHandshake) {
    options.script.silent = true;
    startReceiver();
    auto peer = connectPeer();
    EXPECT_EQ(peer->handshake("246810", ms(500)), 0u);
    EXPECT_FALSE(peer->secure());
    auto summary = waitUntil([](const Summary& s) { return s.connections == 1; });
    EXPECT_EQ(summary.security, "silent");
    EXPECT_EQ(summary.profilesSent, 0u);
}

struct ActionCase {
    const char* name;
    void (*script)(testreceiver::TestReceiverScript&);
    Type type;
    std::string payload;
    friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

class ScriptedActionTest : public TestReceiverScriptTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ScriptedActionTest, ArrivesSealedAfterTheProfile) {
    GetParam().script(options.script);
    options.script.actionDelay = ms(50);
    startReceiver();
    auto peer = connectSecure();
    auto packet = peer->receive();
    ASSERT_TRUE(packet);
    EXPECT_TRUE(packet->sealed);
    EXPECT_EQ(packet->type, GetParam().type);
    EXPECT_EQ(packet->text(), GetParam().payload);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ScriptedActionTest,
    ::testing::Values(ActionCase{"TeardownImacDesktop",
                                 [](auto& s) { s.teardownReason = "receiver_imac_desktop"; }, Type::teardown,
                                 "{\"reason\":\"receiver_imac_desktop\"}"},
                      ActionCase{"Clipboard", [](auto& s) { s.clipboardText = "caf\xc3\xa9 \"quoted\""; },
                                 Type::clipboard, "{\"text\":\"caf\xc3\xa9 \\\"quoted\\\"\"}"},
                      ActionCase{"DisplayTweaks",
                                 [](auto& s) {
                                     s.displayTweaks = KGMonitorDisplayTweaks{true, false};
                                 },
                                 Type::displayTweaks, "{\"nightShift\":true,\"trueTone\":false}"},
                      ActionCase{"InputEvent",
                                 [](auto& s) {
                                     KGMonitorInputEvent e;
                                     e.kind = "move";
                                     e.dx = 5;
                                     e.dy = -2;
                                     s.inputEvents.push_back(e);
                                 },
                                 Type::inputEvent, "{\"kind\":\"move\",\"dx\":5,\"dy\":-2}"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TestReceiverScriptTest, ActionsGoOutInOrderAfterTheDelay) {
    options.script.clipboardText = "hi";
    KGMonitorInputEvent key;
    key.kind = "keyDown";
    key.keyCode = 36;
    options.script.inputEvents = {key};
    options.script.teardownReason = "receiver_imac_desktop";
    options.script.actionDelay = ms(200);
    startReceiver();
    auto peer = connectSecure();
    const auto profileAt = std::chrono::steady_clock::now();
    std::vector<Type> types;
    while (auto packet = peer->receive(ms(1000)))
        types.push_back(packet->type);
    EXPECT_GE(std::chrono::steady_clock::now() - profileAt, ms(150));
    EXPECT_EQ(types, (std::vector<Type>{Type::clipboard, Type::inputEvent, Type::teardown}));
}

TEST_F(TestReceiverScriptTest, CorruptLengthIsAFrameHeaderNoReaderAccepts) {
    options.script.corruptLength = true;
    startReceiver();
    auto peer = connectSecure();
    auto raw = peer->receiveRaw(ms(500));
    EXPECT_EQ(raw, (std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF, 0x31}));
    KGMonitorReceiveBuffer buffer;
    buffer.append(raw);
    auto drained = KGMonitorProtocol::drainPacket(buffer);
    ASSERT_TRUE(drained.error);
    EXPECT_EQ(drained.error->invalidPacketLength, 0x7FFFFFFFu);
}

TEST_F(TestReceiverScriptTest, ClosesMidStreamAfterTheGivenFrames) {
    options.script.closeAfterFrames = 3;
    startReceiver();
    auto stream = encodeTestStream(TestCodec::h264, 64, 64, 8, 30);
    ASSERT_EQ(stream.size(), 8u);
    auto peer = connectSecure();
    ASSERT_TRUE(peer->send(Type::createSessionAck, *KGMonitorCreateSessionAck{true, "Lumivane", 1}.encode()));
    for (const auto& frame : stream) {
        if (frame.parameterSets) peer->send(Type::videoParameterSets, *frame.parameterSets);
        if (!peer->send(Type::videoFrame, frame.frame)) break;
        std::this_thread::sleep_for(ms(10));
    }
    EXPECT_TRUE(peer->waitForClose());
    auto summary = waitUntil([](const Summary& s) { return s.connectionsOpen == 0; });
    EXPECT_EQ(summary.frames, 3u);
    EXPECT_EQ(summary.decodedFrames, 3u);
    EXPECT_EQ(summary.violationCount, 0u);
}

} // namespace
