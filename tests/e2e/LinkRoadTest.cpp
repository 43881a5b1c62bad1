// The sender's road over real loopback TCP against the project's own test receiver, driven through
// a display session: dial, secure the link (pairing, then resuming), hello, display profile,
// heartbeat, the person's stop with its teardown.
#include "SenderLinkDemo.h"

#include "TestReceiver.h"
#include "secure/qel_secure.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace std::chrono_literals;
using demo::SenderLinkDemo;
using testreceiver::TestReceiver;
using testreceiver::TestReceiverOptions;

namespace {

class LinkRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        TestReceiverOptions options;
        options.port = 0;
        receiver = std::make_unique<TestReceiver>(options);
        auto port = receiver->start();
        ASSERT_TRUE(port);
        store = std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing");
    }

    // Runs one road to its end with the person typing what `typeCode` gives (by default the
    // receiver's code).
    SenderLinkDemo::Result drive(std::function<std::optional<std::string>()> typeCode = nullptr) {
        SenderLinkDemo::Options options;
        options.port = receiver->port();
        options.streamSeconds = 3.5; // room for one beat at the 2 s interval, even on a busy machine
        options.typeCode =
            typeCode ? typeCode : [this]() -> std::optional<std::string> { return receiver->offeredCode(); };
        auto result = runToTheEnd(options, 20s);
        EXPECT_TRUE(result) << "the road did not end";
        receiver->waitForClosedConnections(receiver->summary().connections, 3s);
        return result.value_or(SenderLinkDemo::Result{});
    }

    std::optional<SenderLinkDemo::Result> runToTheEnd(const SenderLinkDemo::Options& options,
                                                      std::chrono::seconds limit) {
        std::optional<SenderLinkDemo::Result> result;
        auto road = std::make_unique<SenderLinkDemo>(options, store);
        road->run([&](const SenderLinkDemo::Result& r) { result = r; });
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!result && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return result;
    }

    std::unique_ptr<TestReceiver> receiver;
    std::shared_ptr<QELPairingStore> store;
};

TEST_F(LinkRoad, PairsWithTheShownCodeThenResumesWithoutOne) {
    auto first = drive();
    EXPECT_EQ(first.error, "");
    EXPECT_TRUE(first.secured);
    EXPECT_TRUE(first.paired);
    EXPECT_EQ(first.receiverName, "Lumivane Test Receiver");
    ASSERT_TRUE(first.profile);
    EXPECT_EQ(first.profile->panelWidth, 5120);

    auto second = drive([]() -> std::optional<std::string> {
        ADD_FAILURE() << "a paired receiver must not ask for a code again";
        return std::nullopt;
    });
    EXPECT_EQ(second.error, "");
    EXPECT_TRUE(second.secured);
    EXPECT_FALSE(second.paired);

    auto summary = receiver->summary();
    EXPECT_EQ(summary.pairings, 1u);
    EXPECT_EQ(summary.resumes, 1u);
    EXPECT_EQ(summary.hellos, 4u); // each connection: when secured and again on the profile
    EXPECT_EQ(summary.senderName, QELPairingStore::hostName());
    EXPECT_GE(summary.heartbeats, 2u);
    EXPECT_EQ(summary.heartbeatOutOfOrder, 0u);
    EXPECT_EQ(summary.teardownReceived, "sender_user_stop");
    EXPECT_EQ(summary.unsealedRejected, 0u);
    EXPECT_EQ(summary.violationCount, 0u) << (summary.violations.empty() ? "" : summary.violations.front());
    EXPECT_EQ(store->pairedReceivers().size(), 1u);
}

TEST_F(LinkRoad, AWrongOrWithheldCodeLeavesTheLinkUnsecuredAndNothingPaired) {
    auto wrong = drive([this]() -> std::optional<std::string> {
        std::string code = receiver->offeredCode();
        code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
        return code;
    });
    EXPECT_FALSE(wrong.secured);
    EXPECT_EQ(wrong.security.kind(), QELSecurityState::Kind::wrongCode);
    EXPECT_EQ(wrong.status.first(), "wrong pairing code");

    auto cancelled = drive([]() -> std::optional<std::string> { return std::nullopt; });
    EXPECT_FALSE(cancelled.secured);
    EXPECT_EQ(cancelled.status.kind(), KGDisplaySenderStatusState::Case::stopped);

    auto summary = receiver->summary();
    EXPECT_EQ(summary.secured, 0u);
    EXPECT_EQ(summary.hellos, 0u);
    EXPECT_EQ(summary.heartbeats, 0u);
    EXPECT_TRUE(store->pairedReceivers().empty());
}

TEST_F(LinkRoad, NoReceiverListeningEndsTheRoadWithAConnectionFailure) {
    auto port = receiver->port();
    receiver->stop();
    SenderLinkDemo::Options options;
    options.port = port;
    auto result = runToTheEnd(options, 10s);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->secured);
    EXPECT_EQ(result->status.kind(), KGDisplaySenderStatusState::Case::connectionFailed);
    EXPECT_EQ(result->status.first().rfind("Connection refused — dialed 127.0.0.1:", 0), 0u) << result->error;
}

} // namespace
