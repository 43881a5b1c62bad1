#include "link/QELSecureLink.h"
#include "link/KGMonitorProtocol.h"
#include "link/QELSecurityState.h"
#include "platform/sim/FailingKeychain.h"

#include "LinkLogCapture.h"
#include "SecureLinkTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace lumivane;
using namespace lumivane::linktest;

namespace {

Bytes packet(KGMonitorPacketType type, size_t payloadSize = 3) {
    return KGMonitorProtocol::makePacket(type, Bytes(payloadSize, 0xAB));
}

// What a completion was told, if it ran.
struct Outcome {
    bool called = false;
    std::optional<NetError> error;
    NetSendCompletion completion() {
        return NetSendCompletion::contentProcessed([this](const std::optional<NetError>& e) {
            called = true;
            error = e;
        });
    }
};

class SecureLinkTest : public ::testing::Test {
protected:
    std::shared_ptr<QELSecureLink> makeLink(bool plaintext) {
        return std::make_shared<QELSecureLink>(transport, plaintext, sender.store());
    }

    // A link that resumed its pairing with `receiver`.
    std::shared_ptr<QELSecureLink> secureLink() {
        sender.pairWith(receiver);
        auto link = makeLink(false);
        auto step = link->start(receiver.id(), std::nullopt);
        EXPECT_EQ(step.events, 0);
        EXPECT_NE(exchange(*link, *transport, receiver) & QEL_SEC_EV_SECURE, 0);
        EXPECT_EQ(link->mode(), QELSecureLink::Mode::secure);
        return link;
    }

    SenderDevice sender;
    ReceiverSession receiver;
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    LinkLogCapture log;
};

TEST_F(SecureLinkTest, ResumeSealsEveryPacketAndTheReceiverOpensThemInOrder) {
    auto link = secureLink();
    Outcome sent;
    link->send(packet(KGMonitorPacketType::videoFrame, 1000), NetContentContext::finalMessage, false,
               sent.completion());
    link->send(packet(KGMonitorPacketType::clipboard, 0), NetContentContext::defaultMessage, true,
               NetSendCompletion::idempotent());

    auto wire = transport->take();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].content.size(), 1022u);
    EXPECT_EQ(wire[0].content[4], QEL_SEC_PKT_SEALED);
    EXPECT_EQ(wire[0].context, NetContentContext::finalMessage); // the caller's context goes through
    EXPECT_FALSE(wire[0].isComplete);
    EXPECT_FALSE(sent.called); // the transport completes it, not the link
    wire[0].completion.callback()(std::nullopt);
    EXPECT_TRUE(sent.called);
    EXPECT_FALSE(sent.error);

    receiver.feed(wire[0].content);
    receiver.feed(wire[1].content);
    EXPECT_EQ(receiver.records(), (std::vector<Record>{{0x21, Bytes(1000, 0xAB)}, {0x36, {}}}));
}

TEST_F(SecureLinkTest, OpensReceiverRecordsAndClosesOnOneThatDoesNotOpen) {
    auto link = secureLink();
    const Bytes sealed = receiver.seal(0x11, Bytes{'{', '}'});
    auto opened = link->open(std::span(sealed).subspan(5));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->type, 0x11);
    EXPECT_EQ(opened->payload, (Bytes{'{', '}'}));

    EXPECT_FALSE(link->open(Bytes(16, 0)));
    EXPECT_EQ(link->mode(), QELSecureLink::Mode::closed);
    const Bytes next = receiver.seal(0x11, Bytes{});
    EXPECT_FALSE(link->open(std::span(next).subspan(5)));
}

TEST_F(SecureLinkTest, PairingAsksForTheCodeAndStoresTheReceiver) {
    auto link = makeLink(false);
    EXPECT_EQ(link->start(std::nullopt, std::nullopt).events, 0);
    const int32_t asked = exchange(*link, *transport, receiver);
    EXPECT_NE(asked & QEL_SEC_EV_NEED_CODE, 0);
    EXPECT_EQ(link->mode(), QELSecureLink::Mode::negotiating);

    auto typed = link->submit(std::string("123456"));
    const int32_t finished = typed.events | exchange(*link, *transport, receiver);
    EXPECT_NE(finished & QEL_SEC_EV_SECURE, 0);
    EXPECT_NE(finished & QEL_SEC_EV_PAIRED, 0);
    EXPECT_EQ(link->mode(), QELSecureLink::Mode::secure);
    const auto paired = sender.store()->pairedReceivers();
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0].name, "Kitchen iMac");
}

// The receiver names itself; its name need not be UTF-8, but the Step carries it as text. The
// pairing keeps the bytes as they came.
TEST(SecureLinkPeerName, ANameThatIsNotUtf8ReachesTheStepAndTheListAsValidText) {
    SenderDevice sender;
    ReceiverSession receiver("Kitchen\xFF iMac");
    auto transport = std::make_shared<RecordingTransport>();
    QELSecureLink link(transport, false, sender.store());
    link.start(std::nullopt, std::nullopt);
    ASSERT_NE(exchange(link, *transport, receiver) & QEL_SEC_EV_NEED_CODE, 0);
    std::vector<QELSecureLink::Step> steps{link.submit(std::string("123456"))};
    exchange(link, *transport, receiver, &steps);
    ASSERT_NE(steps.back().events & QEL_SEC_EV_SECURE, 0);
    EXPECT_EQ(steps.back().peerName, "Kitchen\uFFFD iMac");

    const auto paired = sender.store()->pairedReceivers();
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0].name, "Kitchen\uFFFD iMac");
    qel_keystore_peer stored[1];
    ASSERT_EQ(qel_keystore_list_peers(sender.store()->keystore(), stored, 1), 1);
    EXPECT_STREQ(stored[0].name, "Kitchen\xFF iMac");
}

// Sessions on different links reach the keystore from their own threads at once, while the
// main thread lists the paired receivers: the store serialises every keystore call and status
// read (ThreadSanitizer reported the shared status before).
TEST(SecureLinkKeystore, LinksOnSeveralThreadsResumeAtOnce) {
    SenderDevice sender;
    constexpr int kLinks = 4;
    std::vector<std::unique_ptr<ReceiverSession>> receivers;
    for (int i = 0; i < kLinks; ++i) {
        receivers.push_back(std::make_unique<ReceiverSession>("Receiver " + std::to_string(i)));
        sender.pairWith(*receivers.back());
    }
    std::atomic<int> secured{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kLinks; ++i)
        threads.emplace_back([&, i] {
            auto transport = std::make_shared<RecordingTransport>();
            QELSecureLink link(transport, false, sender.store());
            link.start(receivers[i]->id(), std::nullopt);
            if (exchange(link, *transport, *receivers[i]) & QEL_SEC_EV_SECURE) ++secured;
        });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sender.store()->pairedReceivers().size(), size_t{kLinks});
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(secured, kLinks);
}

TEST_F(SecureLinkTest, WrongCodeClosesTheLink) {
    auto link = makeLink(false);
    link->start(std::nullopt, std::nullopt);
    exchange(*link, *transport, receiver);
    auto typed = link->submit(std::string("000000"));
    EXPECT_EQ(typed.events & QEL_SEC_EV_CLOSED, 0);
    Bytes written;
    for (auto& sent : transport->take())
        written.insert(written.end(), sent.content.begin(), sent.content.end());
    std::optional<QELSecureLink::Step> answer;
    for (const auto& packet : packetsIn(receiver.feed(written)))
        answer = link->handle(packet.type, packet.payload);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->events & (QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_CLOSED),
              QEL_SEC_EV_WRONG_CODE | QEL_SEC_EV_CLOSED);
    EXPECT_EQ(answer->localError, QEL_SEC_ERR_WRONG_CODE); // the confirmation does not match here
    EXPECT_EQ(link->mode(), QELSecureLink::Mode::closed);
    // The failure packet is the connection's last: the connection ends once it is out.
    auto wire = transport->take();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].context, NetContentContext::finalMessage);
    const auto packets = packetsIn(wire[0].content);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, QEL_SEC_PKT_FAILURE);
    EXPECT_FALSE(transport->cancelled());
    wire[0].completion.callback()(std::nullopt);
    EXPECT_TRUE(transport->cancelled());
}

TEST_F(SecureLinkTest, CancellingThePairingClosesTheLinkAndTellsTheReceiver) {
    auto link = makeLink(false);
    link->start(std::nullopt, std::nullopt);
    ASSERT_NE(exchange(*link, *transport, receiver) & QEL_SEC_EV_NEED_CODE, 0);
    auto cancelled = link->submit(std::nullopt);
    EXPECT_NE(cancelled.events & QEL_SEC_EV_CLOSED, 0);
    EXPECT_EQ(link->mode(), QELSecureLink::Mode::closed);
    // The failure packet still leaves, though the link is closed by now.
    auto wire = transport->take();
    ASSERT_EQ(wire.size(), 1u);
    auto packets = packetsIn(wire[0].content);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, QEL_SEC_PKT_FAILURE);
}

// Only a full 16-byte identifier is checked against the receiver's (a mismatch is reported as
// an identity change); a shorter one is not passed at all.
TEST_F(SecureLinkTest, ExpectedIdentifierIsPassedOnlyWhenWhole) {
    struct Case {
        const char* name;
        std::function<Bytes(Bytes receiverID)> expected;
        bool identityChanged;
    };
    const std::vector<Case> cases = {
        {"15 wrong bytes are ignored", [](Bytes) { return Bytes(15, 0x77); }, false},
        {"16 wrong bytes are a changed identity", [](Bytes) { return Bytes(16, 0x77); }, true},
        {"the right 16 bytes", [](Bytes id) { return id; }, false},
        {"only the first 16 bytes count",
         [](Bytes id) {
             id.push_back(0x01);
             return id;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverSession peer;
        sender.pairWith(peer);
        auto link = makeLink(false);
        link->start(c.expected(peer.id()), std::nullopt);
        const int32_t events = exchange(*link, *transport, peer);
        EXPECT_EQ((events & QEL_SEC_EV_ID_CHANGED) != 0, c.identityChanged);
        EXPECT_EQ(link->mode(), QELSecureLink::Mode::secure);
    }
}

TEST_F(SecureLinkTest, HandshakeCallsOutOfTurnAreProtocolErrorsAndSendNothing) {
    auto secure = secureLink();
    auto plaintext = makeLink(true);
    auto closed = makeLink(false);
    closed->close();
    for (auto* link : {secure.get(), plaintext.get(), closed.get()}) {
        const auto modeBefore = link->mode();
        for (const auto& step :
             {link->handle(QEL_SEC_PKT_KK2, Bytes(48)), link->start(std::nullopt, std::nullopt),
              link->submit(std::string("123456"))}) {
            EXPECT_EQ(step.events, QEL_SEC_EV_CLOSED);
            EXPECT_EQ(step.localError, QEL_SEC_ERR_PROTOCOL);
            EXPECT_TRUE(step.notNegotiating);
            EXPECT_FALSE(step.peerID);
        }
        EXPECT_EQ(link->mode(), modeBefore);
    }
    EXPECT_EQ(transport->take().size(), 0u);
}

TEST_F(SecureLinkTest, WithoutAnIdentityTheLinkReportsTheKeychainAndDropsPackets) {
    Keychain::setCurrent(std::make_shared<FailingKeychain>(errSecInteractionNotAllowed));
    auto link = makeLink(false);
    EXPECT_FALSE(link->hasSession());
    EXPECT_FALSE(link->setResumeOnly());
    EXPECT_EQ(link->mode(), QELSecureLink::Mode::negotiating);
    const auto step = link->start(std::nullopt, std::nullopt);
    EXPECT_EQ(step.events, QEL_SEC_EV_CLOSED);
    EXPECT_EQ(step.localError, QEL_SEC_ERR_KEYSTORE);
    EXPECT_FALSE(step.notNegotiating);

    Outcome dropped;
    link->send(packet(KGMonitorPacketType::heartbeat), NetContentContext::defaultMessage, true,
               dropped.completion());
    EXPECT_TRUE(dropped.called);
    EXPECT_EQ(dropped.error, NetError::posix(QELSecureLink::kErrorNotSecured));
    EXPECT_EQ(transport->count(), 0u);
}

// Every packet the link does not hand to the transport is reported to its completion as not sent.
TEST_F(SecureLinkTest, PacketsNotHandedOnAreReportedAsNotSent) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<QELSecureLink>()> link;
        Bytes content;
        int error;
    };
    const std::vector<Case> cases = {
        {"negotiating heartbeat", [&] { return makeLink(false); }, packet(KGMonitorPacketType::heartbeat),
         QELSecureLink::kErrorNotSecured},
        {"negotiating video frame", [&] { return makeLink(false); },
         packet(KGMonitorPacketType::videoFrame, 4096), QELSecureLink::kErrorNotSecured},
        {"closed brightness",
         [&] {
             auto link = makeLink(true);
             link->close();
             return link;
         },
         packet(KGMonitorPacketType::brightness), QELSecureLink::kErrorNotSecured},
        {"plaintext clipboard", [&] { return makeLink(true); }, packet(KGMonitorPacketType::clipboard),
         QELSecureLink::kErrorWithheld},
        {"4 bytes in plaintext", [&] { return makeLink(true); }, Bytes{0, 0, 0, 1},
         QELSecureLink::kErrorTooShort},
        {"4 bytes while negotiating", [&] { return makeLink(false); }, Bytes{0, 0, 0, 1},
         QELSecureLink::kErrorTooShort},
        {"4 bytes when secure", [&] { return secureLink(); }, Bytes{0, 0, 0, 1},
         QELSecureLink::kErrorTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = c.link();
        transport->take();
        Outcome outcome;
        link->send(c.content, NetContentContext::defaultMessage, true, outcome.completion());
        EXPECT_TRUE(outcome.called);
        EXPECT_EQ(outcome.error, NetError::posix(c.error));
        EXPECT_EQ(transport->take().size(), 0u);
        // A completion without a callback is simply dropped.
        link->send(c.content, NetContentContext::defaultMessage, true, NetSendCompletion::idempotent());
        EXPECT_EQ(transport->take().size(), 0u);
    }
}

TEST_F(SecureLinkTest, PlaintextPassesAllowedPacketsAndLogsOnlyTheFirstFiveWithheld) {
    auto link = makeLink(true);
    const Bytes brightness = packet(KGMonitorPacketType::brightness);
    link->send(brightness, NetContentContext::defaultMessage, true, NetSendCompletion::idempotent());
    for (int i = 0; i < 6; ++i)
        link->send(packet(KGMonitorPacketType::clipboard), NetContentContext::defaultMessage, true,
                   NetSendCompletion::idempotent());
    link->send(packet(KGMonitorPacketType::inputControlMode), NetContentContext::defaultMessage, true,
               NetSendCompletion::idempotent());

    auto wire = transport->take();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].content, brightness);
    EXPECT_EQ(link->withheldCount(), 7);
    EXPECT_EQ(log.lines(), std::vector<std::string>(5, "unencrypted session: not sending packet 0x36"));
}

// A completion may call the link again: the link's lock is not held while it runs.
TEST_F(SecureLinkTest, CompletionsMayCallBackIntoTheLink) {
    auto link = makeLink(true);
    bool reentered = false;
    link->send(packet(KGMonitorPacketType::clipboard), NetContentContext::defaultMessage, true,
               NetSendCompletion::contentProcessed([&](const std::optional<NetError>&) {
                   link->send(packet(KGMonitorPacketType::brightness), NetContentContext::defaultMessage,
                              true, NetSendCompletion::idempotent());
                   link->close();
                   reentered = true;
               }));
    EXPECT_TRUE(reentered);
    EXPECT_EQ(transport->take().size(), 1u);
    EXPECT_EQ(link->mode(), QELSecureLink::Mode::closed);
}

TEST_F(SecureLinkTest, OpenOutsideSecureModeReturnsNothingAndKeepsTheMode) {
    auto plaintext = makeLink(true);
    auto negotiating = makeLink(false);
    EXPECT_FALSE(plaintext->open(Bytes(32, 1)));
    EXPECT_FALSE(negotiating->open(Bytes(32, 1)));
    EXPECT_EQ(plaintext->mode(), QELSecureLink::Mode::plaintext);
    EXPECT_EQ(negotiating->mode(), QELSecureLink::Mode::negotiating);
}

TEST(SecurityStateTest, EqualityComparesCaseAndPayload) {
    using S = QELSecurityState;
    EXPECT_EQ(S::locked(0), S::locked(1)); // a lock lasts at least a second
    EXPECT_NE(S::needsCode(30, false), S::needsCode(30, true));
    EXPECT_NE(S::refused(QELSecurityRefusal::version), S::refused(QELSecurityRefusal::protocolError));
    EXPECT_NE(S::encrypted("A"), S::encrypted("B"));
    EXPECT_NE(S::none(), S::negotiating());
    EXPECT_EQ(S(), S::none());
    EXPECT_EQ(S::refused(QELSecurityRefusal::senderKeychain).description(), "refused(senderKeychain)");
}

} // namespace
