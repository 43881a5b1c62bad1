// The sender's last packet on a connection it ends at once: the receiver must still get it.
#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "link/QELSecureLink.h"
#include "link/QELSecureOneShot.h"
#include "platform/NetConnection.h"
#include "platform/SerialQueue.h"

#include "SecureLinkTestKit.h"
#include "TestReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace lumivane;
using namespace lumivane::linktest;
using namespace std::chrono_literals;

namespace {

constexpr int kRounds = 5;

// Dials the receiver, drives the handshake on the connection's queue and, as an owner does, ends
// the connection through the link as soon as the handshake closes or becomes secure.
class Dialler : public std::enable_shared_from_this<Dialler> {
public:
    // Told whether to type the code the receiver shows or to cancel the pairing.
    Dialler(std::shared_ptr<QELPairingStore> store, uint16_t port,
            std::function<std::optional<std::string>()> code)
        : queue_(std::make_shared<SerialQueue>("test.connection")),
          connection_(NetConnection::make(NetEndpoint{"127.0.0.1", port}, NetParameters{})),
          link_(std::make_shared<QELSecureLink>(QELPacketTransport::over(connection_), false,
                                                std::move(store))),
          code_(std::move(code)) {}

    std::future<void> run() {
        auto self = shared_from_this();
        connection_->setStateUpdateHandler([self](const NetConnection::State& state) {
            if (state.kind == NetConnection::State::Kind::ready) {
                self->act(self->link_->start(std::nullopt, std::nullopt));
                self->receive();
            }
        });
        connection_->start(queue_);
        return ended_.get_future();
    }

private:
    void receive() {
        auto self = shared_from_this();
        connection_->receive(
            1, 65536, [self](std::optional<Bytes> data, NetContentContext, bool, std::optional<NetError>) {
                if (!data || self->done_) return;
                self->buffer_.append(*data);
                while (!self->done_) {
                    auto drained = KGMonitorProtocol::drainPacket(self->buffer_);
                    if (!drained.packet) break;
                    self->act(self->link_->handle(wireByte(drained.packet->type), drained.packet->payload));
                }
                if (!self->done_) self->receive();
            });
    }
    void act(const QELSecureLink::Step& step) {
        if (done_) return;
        if (step.events & QEL_SEC_EV_NEED_CODE) return act(link_->submit(code_()));
        if (step.events & QEL_SEC_EV_SECURE) {
            KGMonitorTeardown teardown;
            teardown.reason = "sender_user_stop";
            return end(makeMonitorRecordPacket(teardown));
        }
        if (step.events & QEL_SEC_EV_CLOSED) return end(std::nullopt);
    }
    void end(std::optional<Bytes> lastPacket) {
        done_ = true;
        link_->endConnection(std::move(lastPacket), QELPacketTransport::kEndingBound,
                             [self = shared_from_this()] { self->ended_.set_value(); });
    }

    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<NetConnection> connection_;
    std::shared_ptr<QELSecureLink> link_;
    std::function<std::optional<std::string>()> code_;
    KGMonitorReceiveBuffer buffer_;
    bool done_ = false;
    std::promise<void> ended_;
};

class ConnectionEndingTest : public ::testing::Test {
protected:
    void startReceiver() {
        receiver.reset();
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        std::string error;
        ASSERT_TRUE(receiver->start(&error)) << error;
    }
    // The receiver saw its one connection open and close again.
    testreceiver::TestReceiverSummary afterTheConnection() {
        EXPECT_TRUE(receiver->waitForClosedConnections(1, 10s));
        return receiver->summary();
    }

    SenderDevice sender;
    testreceiver::TestReceiverOptions options = [] {
        testreceiver::TestReceiverOptions o;
        o.port = QELSecureOneShot::kPort;
        o.fixedCode = "135790";
        return o;
    }();
    std::unique_ptr<testreceiver::TestReceiver> receiver;
};

TEST_F(ConnectionEndingTest, ACancelledPairingTellsTheReceiverEveryTime) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        startReceiver();
        auto dialler =
            std::make_shared<Dialler>(sender.store(), receiver->port(), [] { return std::nullopt; });
        ASSERT_EQ(dialler->run().wait_for(10s), std::future_status::ready);
        const auto summary = afterTheConnection();
        EXPECT_EQ(summary.security, "failed");
        EXPECT_EQ(summary.lastSecureFailure, uint32_t{QEL_SEC_ERR_CANCELLED});
    }
}

TEST_F(ConnectionEndingTest, AResumeTheReceiverRefusesTellsItEveryTime) {
    const Bytes packet = KGMonitorProtocol::makePacket(KGMonitorPacketType::uiLanguageUpdate,
                                                       std::string_view(R"({"language":"de"})"));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        startReceiver();
        auto finished = std::make_shared<std::promise<bool>>();
        QELSecureOneShot::Options oneShot;
        oneShot.attemptFinished = [finished](const std::string&, bool sent) { finished->set_value(sent); };
        // The receiver does not know this Mac: the one-shot never pairs and says so.
        ASSERT_TRUE(QELSecureOneShot::send(packet, {"127.0.0.1"},
                                           *QELPairingStore::data(receiver->identifierHex()), sender.store(),
                                           oneShot));
        auto result = finished->get_future();
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_FALSE(result.get());
        const auto summary = afterTheConnection();
        EXPECT_EQ(summary.security, "failed");
        EXPECT_EQ(summary.lastSecureFailure, uint32_t{QEL_SEC_ERR_CANCELLED});
    }
}

TEST_F(ConnectionEndingTest, ATeardownSentAsTheLastPacketArrivesEveryTime) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        startReceiver();
        auto dialler = std::make_shared<Dialler>(
            sender.store(), receiver->port(),
            [this]() -> std::optional<std::string> { return receiver->offeredCode(); });
        ASSERT_EQ(dialler->run().wait_for(10s), std::future_status::ready);
        const auto summary = afterTheConnection();
        EXPECT_EQ(summary.security, "encrypted");
        EXPECT_EQ(summary.teardownReceived, "sender_user_stop");
    }
}

} // namespace
