// The cable test: its rate arithmetic and start rule, the window of eight, failures that end it,
// and a real run against the test receiver over loopback.
#include "session/KGCableTest.h"
#include "SecuredReceiverLink.h"
#include "link/KGMonitorProtocol.h"
#include "platform/sim/FakeClock.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

// A link stand-in that keeps every completion until the test releases it.
class HeldSends {
public:
    void send(std::vector<uint8_t> packet, NetSendCompletion completion) {
        std::lock_guard lock(mutex_);
        sizes_.push_back(packet.size());
        held_.push_back(std::move(completion));
        changed_.notify_all();
    }
    KGCableTest::Send sender() {
        return [this](std::vector<uint8_t> p, NetSendCompletion c) { send(std::move(p), std::move(c)); };
    }
    bool waitForSends(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return sizes_.size() >= count; });
    }
    size_t sends() {
        std::lock_guard lock(mutex_);
        return sizes_.size();
    }
    void complete(size_t index, std::optional<NetError> error = std::nullopt) {
        NetSendCompletion completion = NetSendCompletion::idempotent();
        {
            std::lock_guard lock(mutex_);
            completion = held_.at(index);
        }
        completion.callback()(error);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<size_t> sizes_;
    std::vector<NetSendCompletion> held_;
};

KGCableTest::Options small(int64_t packets, size_t bytes = 1000) {
    KGCableTest::Options o;
    o.packets = packets;
    o.payloadBytes = bytes;
    return o;
}

} // namespace

TEST(KGCableTest, RateStartRuleAndProbePacket) {
    EXPECT_DOUBLE_EQ(*KGCableTest::rate(20e9, 10s), 16.0);
    EXPECT_DOUBLE_EQ(*KGCableTest::rate(20e9, 4s), 40.0);
    EXPECT_FALSE(KGCableTest::rate(20e9, 0s));
    EXPECT_FALSE(KGCableTest::rate(20e9, -1s));

    EXPECT_TRUE(KGCableTest::shouldStart(false, false, "10.0.0.2"));
    EXPECT_FALSE(KGCableTest::shouldStart(true, false, "10.0.0.2"));
    EXPECT_FALSE(KGCableTest::shouldStart(false, true, "10.0.0.2"));
    EXPECT_FALSE(KGCableTest::shouldStart(false, false, ""));

    auto packet = KGCableTest::makeProbePacket(KGCableTest::kPayloadBytes);
    ASSERT_EQ(packet.size(), 4'000'005u);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 6),
              (std::vector<uint8_t>{0x00, 0x3D, 0x09, 0x01, 0x40, 0x00}));
}

TEST(KGCableTest, KeepsEightOutstandingAndStopsAtTheFirstError) {
    HeldSends link;
    FakeClock clock;
    KGCableTest::Outcome outcome;
    std::thread runner([&] { outcome = KGCableTest::run(link.sender(), clock, small(20)); });
    ASSERT_TRUE(link.waitForSends(8));
    std::this_thread::sleep_for(100ms); // room for a ninth send that must not come
    EXPECT_EQ(link.sends(), 8u);
    link.complete(0);
    ASSERT_TRUE(link.waitForSends(9));
    link.complete(1, NetError::posix(EPIPE));
    for (size_t i = 2; i < 9; ++i)
        link.complete(i);
    runner.join();
    EXPECT_EQ(link.sends(), 9u) << "nothing is handed to the link after the error";
    EXPECT_FALSE(outcome.gigabitsPerSecond);
    EXPECT_EQ(outcome.error, NetError::posix(EPIPE).localizedDescription());
}

TEST(KGCableTest, APacketStillOutstandingAfterTheDrainFailsTheTest) {
    HeldSends link;
    FakeClock clock;
    auto options = small(3);
    options.drain = 200ms;
    KGCableTest::Outcome outcome;
    std::thread runner([&] { outcome = KGCableTest::run(link.sender(), clock, options); });
    ASSERT_TRUE(link.waitForSends(3));
    link.complete(0);
    link.complete(2);
    runner.join();
    EXPECT_FALSE(outcome.gigabitsPerSecond);
    EXPECT_EQ(outcome.error, "test packets still unsent after 0.2 s: 1");
    link.complete(1); // a late completion finds its state still there
}

TEST(KGCableTest, NoTimeMeasuredIsNoRate) {
    FakeClock clock; // never advances
    auto outcome = KGCableTest::run(
        [](std::vector<uint8_t>, NetSendCompletion c) { c.callback()(std::nullopt); }, clock, small(4));
    EXPECT_EQ(outcome.error, "the test took no measurable time");
}

// The link seals a probe where it lies and hands the buffer back for the next one: every probe
// must still leave as the zero-filled packet, not as what the last one was sealed into.
TEST(KGCableTest, ProbesInReusedBuffersAreStillTheProbe) {
    const size_t payload = 70'000;
    const auto probe = KGCableTest::makeProbePacket(payload);
    std::set<const uint8_t*> buffers;
    int64_t wrong = 0;
    auto outcome = KGCableTest::run(
        [&](std::vector<uint8_t> packet, NetSendCompletion completion) {
            if (packet != probe) ++wrong;
            buffers.insert(packet.data());
            packet.resize(packet.size() + KGMonitorProtocol::kSealRoom);
            std::fill(packet.begin(), packet.end(), uint8_t(0xA5));
            completion.callback()(std::nullopt);
            if (completion.reclaim()) completion.reclaim()(std::move(packet));
        },
        Clock::system(), small(40, payload));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(buffers.size(), 4u) << "the buffers are reused";
}

TEST(KGCableTest, MeasuresTheLinkToTheTestReceiver) {
    sessiontest::SecuredReceiverLink secured;
    ASSERT_TRUE(secured.connect());
    auto outcome = KGCableTest::run(
        [&](std::vector<uint8_t> p, NetSendCompletion c) {
            secured.link()->send(std::move(p), NetContentContext::defaultMessage, true, std::move(c));
        },
        Clock::system(), small(100, KGCableTest::kPayloadBytes));
    ASSERT_TRUE(outcome.gigabitsPerSecond) << outcome.error;
    EXPECT_GT(*outcome.gigabitsPerSecond, 0.1);
    EXPECT_LT(*outcome.gigabitsPerSecond, 1000);
    EXPECT_TRUE(secured.receiver().waitFor([](const auto& s) { return s.fillerPackets == 100; }, 30s));
    EXPECT_EQ(secured.receiver().summary().fillerBytes, 100 * KGCableTest::kPayloadBytes);
}

TEST(KGCableTest, AClosedLinkFailsTheTestAndNoLinkIsNoConnection) {
    sessiontest::SecuredReceiverLink secured;
    ASSERT_TRUE(secured.connect());
    secured.link()->close();
    std::optional<KGCableTest::Outcome> outcome;
    auto test = KGCableTest::perform(
        secured.link(), [&](const KGCableTest::Outcome& o) { outcome = o; }, small(50));
    ASSERT_TRUE(testkit::spinUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->gigabitsPerSecond);
    EXPECT_FALSE(outcome->error.empty());

    outcome.reset();
    auto none = KGCableTest::perform(
        nullptr, [&](const KGCableTest::Outcome& o) { outcome = o; }, small(1));
    ASSERT_TRUE(testkit::spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->error, "No connection");
}
