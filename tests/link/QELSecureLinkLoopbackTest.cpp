#include "link/KGMonitorProtocol.h"
#include "link/QELSecureLink.h"

#include "SecureLinkTestKit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

using namespace lumivane;
using namespace lumivane::linktest;

namespace {

// The sender's half of a session, as far as the link is concerned: dial, start the handshake
// when ready, feed received handshake packets to the link on the connection queue.
class Dialer {
public:
    explicit Dialer(std::shared_ptr<QELPairingStore> store)
        : connection_(NetConnection::make(NetEndpoint{"127.0.0.1", 54321}, NetParameters{.noDelay = true})),
          link_(std::make_shared<QELSecureLink>(QELPacketTransport::over(connection_), false,
                                                std::move(store))) {}
    // The callbacks use this object: it goes only once the connection has delivered its last one,
    // the cancelled state (a receive still under way completes before it).
    ~Dialer() {
        connection_->cancel();
        if (!started_) return; // a connection never started calls nothing back
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_; });
        lock.unlock();
        queue_->sync([] {}); // the handler that told us has returned
    }

    void start(std::optional<Bytes> expectedID) {
        expected_ = std::move(expectedID);
        connection_->setStateUpdateHandler([this](const NetConnection::State& state) {
            if (state.kind == NetConnection::State::Kind::cancelled) {
                {
                    std::lock_guard lock(mutex_);
                    cancelled_ = true;
                }
                changed_.notify_all();
                return;
            }
            if (state.kind != NetConnection::State::Kind::ready) return;
            record(
                link_->start(expected_ ? std::optional<std::span<const uint8_t>>(*expected_) : std::nullopt,
                             std::nullopt));
            receive();
        });
        connection_->start(queue_);
        started_ = true;
    }

    bool waitFor(int32_t event) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return (events_ & event) != 0; });
    }
    void submit(const std::string& code) {
        queue_->sync([&] { record(link_->submit(code)); });
    }
    QELSecureLink& link() { return *link_; }

private:
    void record(const QELSecureLink::Step& step) {
        {
            std::lock_guard lock(mutex_);
            events_ |= step.events;
        }
        changed_.notify_all();
    }
    void receive() {
        connection_->receive(1, 65536,
                             [this](std::optional<Bytes> data, NetContentContext, bool done, auto error) {
                                 if (data) buffer_.append(*data);
                                 while (auto packet = KGMonitorProtocol::drainPacket(buffer_).packet)
                                     record(link_->handle(wireByte(packet->type), packet->ownedPayload()));
                                 if (!done && !error) receive();
                             });
    }

    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>("qv.kgmonitor.sender.connection");
    std::shared_ptr<NetConnection> connection_;
    std::shared_ptr<QELSecureLink> link_;
    std::optional<Bytes> expected_;
    KGMonitorReceiveBuffer buffer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t events_ = 0;
    bool started_ = false;
    bool cancelled_ = false;
};

Bytes numbered(uint32_t thread, uint32_t index) {
    Bytes payload(64 + (index % 7) * 1000, static_cast<uint8_t>(thread));
    std::memcpy(payload.data(), &thread, 4);
    std::memcpy(payload.data() + 4, &index, 4);
    return KGMonitorProtocol::makePacket(KGMonitorPacketType::videoFrame, payload);
}

TEST(SecureLinkLoopbackTest, PairsOverTheConnectionWithTheTypedCode) {
    SenderDevice sender;
    ReceiverSession session;
    LoopbackReceiver receiver(session);
    ASSERT_TRUE(receiver.listening());
    Dialer dialer(sender.store());
    dialer.start(std::nullopt);
    ASSERT_TRUE(dialer.waitFor(QEL_SEC_EV_NEED_CODE));
    dialer.submit("123456");
    ASSERT_TRUE(dialer.waitFor(QEL_SEC_EV_SECURE));
    EXPECT_EQ(dialer.link().mode(), QELSecureLink::Mode::secure);
    EXPECT_EQ(sender.store()->pairedReceivers().size(), 1u);
}

// Many threads send at once; every record must open at the receiver (sealing order equals wire
// order) and each thread's packets arrive in the order that thread sent them.
TEST(SecureLinkLoopbackTest, ConcurrentSendersKeepSealingOrderOnTheWire) {
    SenderDevice sender;
    ReceiverSession session;
    sender.pairWith(session);
    LoopbackReceiver receiver(session);
    ASSERT_TRUE(receiver.listening());
    // What the send completions saw; it outlives the dialer, whose end runs any still queued.
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        uint32_t done = 0;
        uint32_t failed = 0;
    } completions;
    Dialer dialer(sender.store());
    dialer.start(session.id());
    ASSERT_TRUE(dialer.waitFor(QEL_SEC_EV_SECURE));

    constexpr uint32_t kThreads = 8;
    constexpr uint32_t kPerThread = 300;
    std::promise<void> go;
    std::shared_future<void> ready = go.get_future().share();
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.wait();
            for (uint32_t i = 0; i < kPerThread; ++i) {
                dialer.link().send(numbered(t, i), NetContentContext::defaultMessage, true,
                                   NetSendCompletion::contentProcessed([&](const std::optional<NetError>& e) {
                                       {
                                           std::lock_guard lock(completions.mutex);
                                           ++completions.done;
                                           if (e) ++completions.failed;
                                       }
                                       completions.changed.notify_all();
                                   }));
            }
        });
    }
    go.set_value();
    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE(receiver.waitForRecords(kThreads * kPerThread, std::chrono::seconds(60)));
    EXPECT_FALSE(receiver.failed());
    {
        // A record can reach the receiver before its completion has run.
        std::unique_lock lock(completions.mutex);
        ASSERT_TRUE(completions.changed.wait_for(lock, std::chrono::seconds(60),
                                                 [&] { return completions.done == kThreads * kPerThread; }));
        EXPECT_EQ(completions.failed, 0u);
    }
    std::vector<uint32_t> next(kThreads, 0);
    for (const auto& record : receiver.records()) {
        ASSERT_EQ(record.type, 0x21);
        uint32_t thread = 0, index = 0;
        std::memcpy(&thread, record.payload.data(), 4);
        std::memcpy(&index, record.payload.data() + 4, 4);
        ASSERT_LT(thread, kThreads);
        EXPECT_EQ(index, next[thread]++);
    }
}

} // namespace
