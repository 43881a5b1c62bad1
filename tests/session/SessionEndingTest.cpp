// How the receiver's side ends a session: a corrupt frame, an unsealed packet on a secure link,
// the end of the stream in each capture state, and received teardowns.
#include "SessionTestKit.h"

using namespace lumivane;
using namespace lumivane::sessiontest;
using Case = KGDisplaySenderStatusState::Case;

namespace {

class SessionEnding : public SessionFixture {
protected:
    // A secured session with the receiver's profile in hand.
    // Scripted actions come half a second after the profile, once the session is secured.
    std::unique_ptr<KGDisplaySenderSession> streamingReady(testreceiver::TestReceiverOptions options) {
        options.script.actionDelay = 500ms;
        startReceiver(options);
        auto session = makeSession();
        session->setSelectedReceiverID(selected);
        EXPECT_TRUE(connectSecured(*session)) << logDump();
        if (!options.script.hasActions()) {
            EXPECT_TRUE(waitUntil([&] { return session->activeProfile().has_value(); }));
        }
        return session;
    }
    std::string selected = "receiver:test";
};

} // namespace

TEST_F(SessionEnding, ACorruptLengthClosesTheConnectionWithItsDescription) {
    auto options = receiverOptions();
    options.script.corruptLength = true;
    options.script.corruptLengthValue = 0;
    auto session = streamingReady(options);
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::connectionClosed; }));
    EXPECT_EQ(session->statusState().first(), "invalid packet length 0");
    EXPECT_TRUE(hasLogLine("corrupt inbound stream (invalid packet length 0); closing connection"));
    EXPECT_FALSE(session->isConnected());
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_internal_stop"; }));
}

TEST_F(SessionEnding, AnUnsealedPacketOnASecureLinkIsAProtocolError) {
    auto options = receiverOptions();
    options.script.unsealedPacket = true;
    auto session = streamingReady(options);
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::connectionFailed; }));
    EXPECT_EQ(session->statusState().first(), "an unsealed packet in an encrypted session");
    EXPECT_EQ(session->qelSecurity(), QELSecurityState::refused(QELSecurityRefusal::protocolError));
    EXPECT_FALSE(session->isConnected());
}

TEST_F(SessionEnding, EndOfStreamNamesWhatTheCaptureWasDoing) {
    const std::pair<KGDisplaySenderStatusState, Case> cases[] = {
        {KGDisplaySenderStatusState(Case::waitingDisplayProfile), Case::waitingDisplayProfile},
        {KGDisplaySenderStatusState::startingCapture("2560 × 1440", KGDisplayCaptureSource::desktopMirror),
         Case::receiverClosedDuringCapture},
        {KGDisplaySenderStatusState::captureActive("2560 × 1440", "H.264",
                                                   KGDisplayCaptureSource::desktopMirror),
         Case::receiverClosedConnection},
    };
    for (const auto& [during, after] : cases) {
        SCOPED_TRACE(during.key());
        auto session = streamingReady(receiverOptions());
        session->setStatus(during);
        // The receiver reads what the session sent before it closes, so the close is an end of
        // stream rather than a reset.
        ASSERT_TRUE(waitForReceiver([](const auto& s) { return s.hellos == 2; }));
        spin(200ms);
        receiver->stop();
        ASSERT_TRUE(waitUntil([&] { return !session->isConnected(); }));
        EXPECT_EQ(session->statusState().kind(), after);
        EXPECT_FALSE(session->qelLink());
    }
}

TEST_F(SessionEnding, AReceivedTeardownEndsTheSessionAndMayHoldOffReconnecting) {
    struct Row {
        const char* reason;
        const char* selected;
        Case status;
        bool ownDesktop;
    };
    const Row rows[] = {
        {"receiver_imac_desktop", "receiver:test", Case::receiverUsesOwnDesktop, true},
        {"receiver_imac_desktop", "", Case::receiverTerminatedSession, false},
        {"receiver_shutdown", "receiver:test", Case::receiverTerminatedSession, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.reason) + " / " + row.selected);
        auto options = receiverOptions();
        options.script.teardownReason = row.reason;
        selected = row.selected;
        auto session = streamingReady(options);
        ASSERT_TRUE(waitUntil([&] { return !session->isConnected(); }));
        EXPECT_EQ(session->statusState().kind(), row.status);
        EXPECT_EQ(session->qelReceiverUsesOwnDesktop(), row.ownDesktop);
        EXPECT_TRUE(
            waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_internal_stop"; }));
        if (row.ownDesktop) {
            EXPECT_EQ(log->count(log->notes(), "the iMac is using its own desktop (receiver_imac_desktop)"),
                      1u);
            session->qelEndOwnDesktop();
            EXPECT_FALSE(session->qelReceiverUsesOwnDesktop());
            EXPECT_EQ(session->statusState().kind(), Case::stopped);
        }
        receiver->stop();
    }
}

TEST_F(SessionEnding, OwnDesktopTeardownIsRecognisedOnlyByItsExactReason) {
    auto payload = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    EXPECT_TRUE(
        KGDisplaySenderSession::qelIsOwnDesktopTeardown(payload(R"({"reason":"receiver_imac_desktop"})")));
    EXPECT_FALSE(
        KGDisplaySenderSession::qelIsOwnDesktopTeardown(payload(R"({"reason":"receiver_shutdown"})")));
    EXPECT_FALSE(KGDisplaySenderSession::qelIsOwnDesktopTeardown(payload(R"({})")));
    EXPECT_FALSE(KGDisplaySenderSession::qelIsOwnDesktopTeardown(payload("not json")));
}
