#include "link/QELSecureOneShot.h"
#include "link/KGMonitorProtocol.h"
#include "platform/sim/FailingKeychain.h"
#include "platform/sim/FakeClock.h"

#include "SecureLinkTestKit.h"
#include "testing/Eventually.h"

#include <gtest/gtest.h>

#include <condition_variable>

using namespace lumivane;
using namespace lumivane::linktest;
using namespace std::chrono_literals;

namespace {

class OneShotTest : public ::testing::Test {
protected:
    // What the attempts report. Attempts may finish after the test body (a late time-out or
    // send completion), so the callback holds this state itself rather than the fixture, and it
    // signals under the lock: the waiter cannot return and let the state go in between.
    struct Attempts {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::pair<std::string, bool>> finished;
    };

    QELSecureOneShot::Options options(Clock* clock = nullptr) {
        QELSecureOneShot::Options o;
        o.clock = clock;
        o.attemptFinished = [attempts = attempts](const std::string& host, bool sent) {
            std::lock_guard lock(attempts->mutex);
            attempts->finished.emplace_back(host, sent);
            attempts->changed.notify_all();
        };
        return o;
    }
    bool waitForAttempts(size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(attempts->mutex);
        return attempts->changed.wait_for(lock, timeout, [&] { return attempts->finished.size() >= count; });
    }
    std::vector<std::pair<std::string, bool>> finished() {
        std::lock_guard lock(attempts->mutex);
        return attempts->finished;
    }

    const Bytes packet = KGMonitorProtocol::makePacket(KGMonitorPacketType::uiLanguageUpdate,
                                                       std::string_view(R"({"language":"de"})"));
    SenderDevice sender;
    std::shared_ptr<Attempts> attempts = std::make_shared<Attempts>();
};

TEST_F(OneShotTest, DeliversOneSealedPacketAndHangsUp) {
    ReceiverSession session;
    sender.pairWith(session);
    LoopbackReceiver receiver(session);
    ASSERT_TRUE(receiver.listening());
    ASSERT_TRUE(QELSecureOneShot::send(packet, {"127.0.0.1"}, session.id(), sender.store(), options()));
    ASSERT_TRUE(receiver.waitForRecords(1));
    EXPECT_EQ(receiver.records(), (std::vector<Record>{{0x13, Bytes(packet.begin() + 5, packet.end())}}));
    EXPECT_TRUE(receiver.waitForEnd());
    ASSERT_TRUE(waitForAttempts(1));
    EXPECT_EQ(finished(), (std::vector<std::pair<std::string, bool>>{{"127.0.0.1", true}}));
}

TEST_F(OneShotTest, EmptyHostListDialsNothing) {
    EXPECT_FALSE(QELSecureOneShot::send(packet, {}, Bytes(16, 1), sender.store(), options()));
    EXPECT_TRUE(finished().empty());
}

TEST_F(OneShotTest, RefusedAddressMovesOnToTheNext) {
    ReceiverSession session;
    sender.pairWith(session);
    LoopbackReceiver receiver(session, "127.0.0.1");
    ASSERT_TRUE(
        QELSecureOneShot::send(packet, {"127.0.0.2", "127.0.0.1"}, session.id(), sender.store(), options()));
    ASSERT_TRUE(receiver.waitForRecords(1));
    ASSERT_TRUE(waitForAttempts(2));
    EXPECT_EQ(finished(),
              (std::vector<std::pair<std::string, bool>>{{"127.0.0.2", false}, {"127.0.0.1", true}}));
}

// Resume only: a receiver that does not know this Mac is never asked for a pairing code.
TEST_F(OneShotTest, UnpairedReceiverEndsTheAttemptWithoutPairing) {
    ReceiverSession session;
    LoopbackReceiver receiver(session);
    ASSERT_TRUE(QELSecureOneShot::send(packet, {"127.0.0.1"}, session.id(), sender.store(), options()));
    ASSERT_TRUE(waitForAttempts(1));
    EXPECT_EQ(finished(), (std::vector<std::pair<std::string, bool>>{{"127.0.0.1", false}}));
    EXPECT_TRUE(receiver.waitForEnd());
    EXPECT_TRUE(receiver.records().empty());
    EXPECT_EQ(session.events() & QEL_SEC_EV_SHOW_CODE, 0u);
}

// Each address but the last gets 1 s; the last always gets 3 s.
TEST_F(OneShotTest, SilentReceiversTimeOutAddressByAddress) {
    // Attempts keep themselves alive until their last handler has run, which may be after the
    // test body: the clock they read must outlive them.
    static FakeClock& clock = *new FakeClock;
    ReceiverSession first, second;
    LoopbackReceiver silentFirst(first, "127.0.0.1", true);
    LoopbackReceiver silentSecond(second, "127.0.0.2", true);
    ASSERT_TRUE(QELSecureOneShot::send(packet, {"127.0.0.1", "127.0.0.2"}, first.id(), sender.store(),
                                       options(&clock)));
    ASSERT_TRUE(testkit::eventually([&] { return silentFirst.accepted(); }, 5s));
    clock.advance(900ms);
    EXPECT_FALSE(waitForAttempts(1, 200ms));
    clock.advance(100ms);
    ASSERT_TRUE(waitForAttempts(1));
    ASSERT_TRUE(testkit::eventually([&] { return silentSecond.accepted(); }, 5s));

    clock.advance(2900ms);
    EXPECT_FALSE(waitForAttempts(2, 200ms));
    clock.advance(100ms);
    ASSERT_TRUE(waitForAttempts(2));
    EXPECT_EQ(finished(),
              (std::vector<std::pair<std::string, bool>>{{"127.0.0.1", false}, {"127.0.0.2", false}}));
}

TEST_F(OneShotTest, WithoutAnIdentityNothingIsDialled) {
    ReceiverSession session;
    LoopbackReceiver receiver(session);
    Keychain::setCurrent(std::make_shared<FailingKeychain>());
    EXPECT_TRUE(QELSecureOneShot::send(packet, {"127.0.0.1"}, session.id(), sender.store(), options()));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(receiver.accepted());
    EXPECT_TRUE(finished().empty());
}

} // namespace
