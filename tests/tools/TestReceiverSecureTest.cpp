// Pairing, resuming and the security rules of the receiver, over real loopback connections.
#include "ReceiverFixture.h"

using namespace lumivane;
using namespace lumivane::testkit;
using Type = KGMonitorPacketType;
using Summary = testreceiver::TestReceiverSummary;

namespace {

class TestReceiverSecureTest : public ReceiverFixture {};

TEST_F(TestReceiverSecureTest, PairsWithTheCodeThenResumesWithoutOne) {
    startReceiver();
    {
        auto peer = connectPeer();
        uint32_t events = peer->handshake("246810");
        EXPECT_EQ(events & (QEL_SEC_EV_PAIRED | QEL_SEC_EV_SECURE),
                  uint32_t(QEL_SEC_EV_PAIRED | QEL_SEC_EV_SECURE));
        ASSERT_TRUE(peer->send(Type::hello, *KGMonitorHelloReceiver{"Studio Mac"}.encode()));
        auto profile = peer->receive();
        ASSERT_TRUE(profile);
        EXPECT_TRUE(profile->sealed);
        auto decoded = KGMonitorDisplayProfile::decode(profile->payload);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, options.profile);
        // A second hello gets no second profile.
        ASSERT_TRUE(peer->send(Type::hello, *KGMonitorHelloReceiver{"Studio Mac"}.encode()));
        EXPECT_FALSE(peer->receive(ms(300)));
    }
    waitUntil([](const Summary& s) { return s.connectionsOpen == 0 && s.connections == 1; });

    auto peer = connectPeer();
    uint32_t events = peer->handshake(nullptr);
    EXPECT_EQ(events, uint32_t(QEL_SEC_EV_SECURE));
    auto summary = waitUntil([](const Summary& s) { return s.secured == 2; });
    EXPECT_EQ(summary.pairings, 1u);
    EXPECT_EQ(summary.resumes, 1u);
    EXPECT_EQ(summary.codesOffered, 1u);
    EXPECT_EQ(summary.security, "encrypted");
    EXPECT_EQ(summary.peerName, "Studio Mac");
    EXPECT_EQ(summary.profilesSent, 1u);
    EXPECT_EQ(summary.violationCount, 0u);
}

TEST_F(TestReceiverSecureTest, OffersARandomCodeThatTheSenderCanType) {
    options.fixedCode.reset();
    startReceiver();
    EXPECT_EQ(receiver->offeredCode(), "");
    auto peer = connectPeer();
    std::string shown;
    uint32_t events = peer->handshake([&] {
        shown = receiver->offeredCode();
        return shown;
    });
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_TRUE(events & QEL_SEC_EV_SECURE) << events;
    waitUntil([](const Summary& s) { return s.pairings == 1; });
    EXPECT_EQ(receiver->offeredCode(), ""); // used up
}

TEST_F(TestReceiverSecureTest, WrongCodeEndsTheConnectionAndIsCounted) {
    startReceiver();
    auto peer = connectPeer();
    uint32_t events = peer->handshake("135790");
    EXPECT_TRUE(events & QEL_SEC_EV_CLOSED);
    EXPECT_TRUE(events & QEL_SEC_EV_WRONG_CODE);
    EXPECT_TRUE(peer->waitForClose());
    auto summary = waitUntil([](const Summary& s) { return s.connectionsOpen == 0 && s.wrongCodes == 1; });
    EXPECT_EQ(summary.security, "failed");
    EXPECT_EQ(summary.lastSecureFailure, uint32_t(QEL_SEC_ERR_WRONG_CODE));
    EXPECT_EQ(summary.pairings, 0u);
}

TEST_F(TestReceiverSecureTest, RefusesPairingWhenNotAllowed) {
    options.allowPairing = false;
    startReceiver();
    auto peer = connectPeer();
    uint32_t events = peer->handshake("246810");
    EXPECT_TRUE(events & QEL_SEC_EV_CLOSED);
    // The reply already says pairing is closed, so the sender gives up and tells the receiver.
    EXPECT_EQ(peer->localError(), uint32_t(QEL_SEC_ERR_PAIRING_CLOSED));
    auto summary = waitUntil([](const Summary& s) { return s.connectionsOpen == 0; });
    EXPECT_EQ(summary.lastSecureFailure, uint32_t(QEL_SEC_ERR_PAIRING_CLOSED));
    EXPECT_EQ(summary.codesOffered, 0u);
}

TEST_F(TestReceiverSecureTest, UnsealedPacketInAnEncryptedSessionEndsIt) {
    startReceiver();
    auto peer = connectSecure();
    std::string beat = *KGMonitorHeartbeat{1}.encode();
    ASSERT_TRUE(peer->sendPlain(Type::heartbeat,
                                std::span(reinterpret_cast<const uint8_t*>(beat.data()), beat.size())));
    EXPECT_TRUE(peer->waitForClose());
    auto summary = waitUntil([](const Summary& s) { return s.connectionsOpen == 0; });
    EXPECT_EQ(summary.unsealedRejected, 1u);
    EXPECT_EQ(summary.heartbeats, 0u);
    ASSERT_EQ(summary.violations.size(), 1u);
    EXPECT_EQ(summary.violations[0], "unsealed heartbeat in an encrypted session");
}

TEST_F(TestReceiverSecureTest, TamperedRecordEndsTheConnection) {
    startReceiver();
    auto peer = connectSecure();
    // A record body that cannot authenticate.
    std::vector<uint8_t> body(40, 0xA5);
    ASSERT_TRUE(peer->sendPlain(Type::sealedRecord, body));
    EXPECT_TRUE(peer->waitForClose());
    auto summary = waitUntil([](const Summary& s) { return s.connectionsOpen == 0; });
    EXPECT_EQ(summary.security, "failed");
    EXPECT_EQ(summary.lastError, "a record failed authentication");
}

TEST_F(TestReceiverSecureTest, CountsWhatASecureStreamCarries) {
    startReceiver();
    auto peer = connectSecure();
    for (uint64_t n = 1; n <= 3; ++n)
        ASSERT_TRUE(peer->send(Type::heartbeat, *KGMonitorHeartbeat{n}.encode()));
    std::vector<uint8_t> sound(3840);
    ASSERT_TRUE(peer->send(Type::audio, sound));
    ASSERT_TRUE(peer->send(Type::connectionProbe, std::vector<uint8_t>(262144)));
    ASSERT_TRUE(peer->send(Type::teardown, *KGMonitorTeardown{"sender_user_stop"}.encode()));
    EXPECT_TRUE(peer->waitForClose());
    auto summary = waitUntil([](const Summary& s) { return s.connectionsOpen == 0; });
    EXPECT_EQ(summary.heartbeats, 3u);
    EXPECT_EQ(summary.lastHeartbeat, 3u);
    EXPECT_EQ(summary.heartbeatOutOfOrder, 0u);
    EXPECT_EQ(summary.soundBytes, 3840u);
    EXPECT_EQ(summary.fillerBytes, 262144u);
    EXPECT_EQ(summary.teardownReceived, "sender_user_stop");
    EXPECT_EQ(summary.senderName, "Studio Mac");
}

TEST_F(TestReceiverSecureTest, CorruptLengthFromTheSenderIsReportedAndTheReceiverServesTheNext) {
    startReceiver();
    {
        auto peer = connectPeer();
        const uint8_t corrupt[] = {0x00, 0x00, 0x00, 0x00, 0x30};
        ASSERT_TRUE(peer->sendRaw(corrupt));
        EXPECT_TRUE(peer->waitForClose());
    }
    auto summary = waitUntil([](const Summary& s) { return s.connectionsOpen == 0 && s.connections == 1; });
    EXPECT_EQ(summary.lastError, "invalid packet length 0");
    auto peer = connectSecure();
    EXPECT_TRUE(peer->secure());
}

} // namespace
