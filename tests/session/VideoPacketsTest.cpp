// The video packets (acknowledgement, parameter sets, frames) and the packet buffer pool, with a
// pooled packet going out over a real loopback connection and coming back to the pool.
#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "link/KGPacketBufferPool.h"
#include "platform/NetConnection.h"
#include "session/KGDisplayCodecDecision.h"
#include "session/KGVideoPackets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>

using namespace lumivane;

namespace {

std::vector<uint8_t> filled(size_t size, uint8_t value) {
    return std::vector<uint8_t>(size, value);
}

// The packet's type and payload, checked against its frame.
std::pair<uint8_t, std::vector<uint8_t>> unframe(const std::vector<uint8_t>& packet) {
    EXPECT_GE(packet.size(), 5u);
    const uint32_t length = *KGMonitorProtocol::readBE32(packet, 0);
    EXPECT_EQ(length + 4, packet.size());
    return {packet[4], std::vector<uint8_t>(packet.begin() + 5, packet.end())};
}

} // namespace

TEST(KGVideoPackets, ParameterSetsCountOnlyTheSetsThatFollow) {
    const auto vps = filled(24, 0x40), sps = filled(42, 0x42), pps = filled(7, 0x44);
    const std::vector<std::vector<uint8_t>> sets{vps, sps, pps};
    auto all = KGVideoPackets::parameterSets(kCodecHEVC, 3,
                                             [&](size_t i) -> std::optional<std::span<const uint8_t>> {
                                                 return std::span<const uint8_t>(sets[i]);
                                             });
    ASSERT_TRUE(all);
    auto [type, payload] = unframe(*all);
    EXPECT_EQ(type, 0x20);
    std::vector<uint8_t> expected{0x02, 0x03, 0, 0, 0, 0x18};
    expected.insert(expected.end(), vps.begin(), vps.end());
    expected.insert(expected.end(), {0, 0, 0, 0x2A});
    expected.insert(expected.end(), sps.begin(), sps.end());
    expected.insert(expected.end(), {0, 0, 0, 0x07});
    expected.insert(expected.end(), pps.begin(), pps.end());
    EXPECT_EQ(payload, expected);

    // The SPS cannot be read: left out and not counted; an empty set is kept with length 0.
    const std::vector<uint8_t> empty;
    auto partial = KGVideoPackets::parameterSets(
        0x12345678, 3, [&](size_t i) -> std::optional<std::span<const uint8_t>> {
            if (i == 1) return std::nullopt;
            return i == 0 ? std::span<const uint8_t>(empty) : std::span<const uint8_t>(pps);
        });
    ASSERT_TRUE(partial);
    auto [partialType, partialPayload] = unframe(*partial);
    std::vector<uint8_t> expectedPartial{0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x07};
    expectedPartial.insert(expectedPartial.end(), pps.begin(), pps.end());
    EXPECT_EQ(partialPayload, expectedPartial);

    // None reported, or none readable: no packet at all.
    EXPECT_FALSE(KGVideoPackets::parameterSets(kCodecH264, 0, nullptr));
    EXPECT_FALSE(KGVideoPackets::parameterSets(
        kCodecH264, 2, [](size_t) -> std::optional<std::span<const uint8_t>> { return std::nullopt; }));
}

TEST(KGVideoPackets, AcknowledgementAndFrames) {
    auto ack = KGVideoPackets::acknowledgement("Lumivane \"iMac\"", 7);
    ASSERT_TRUE(ack);
    auto [ackType, ackPayload] = unframe(*ack);
    EXPECT_EQ(ackType, 0x12);
    EXPECT_EQ(KGMonitorCreateSessionAck::decode(ackPayload),
              (KGMonitorCreateSessionAck{true, "Lumivane \"iMac\"", 7}));

    const auto units = filled(1000, 0x5A);
    EXPECT_FALSE(KGVideoPackets::frame({}, nullptr));
    auto plain = KGVideoPackets::frame(units, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(unframe(*plain), std::make_pair(uint8_t(0x21), units));

    auto pool = KGPacketBufferPool::make();
    auto pooled = KGVideoPackets::frame(units, pool.get());
    ASSERT_TRUE(pooled);
    EXPECT_EQ(*pooled, *plain);
    EXPECT_GE(pooled->capacity(), pooled->size() + KGMonitorProtocol::kSealRoom);
}

TEST(KGPacketBufferPool, ReusesTheSmallestFittingBufferWithinItsBounds) {
    auto pool = KGPacketBufferPool::make(2, 1 << 20);
    auto big = pool->take(300'000);
    auto small = pool->take(10'000);
    const auto* bigData = big.data();
    const auto* smallData = small.data();
    big.assign(300'000, 1);
    pool->give(std::move(big));
    pool->give(std::move(small));
    EXPECT_EQ(pool->counts().kept, 2u);

    auto again = pool->take(5'000); // the small one fits and is the smaller
    EXPECT_EQ(again.data(), smallData);
    EXPECT_TRUE(again.empty());
    auto large = pool->take(200'000);
    EXPECT_EQ(large.data(), bigData);
    EXPECT_EQ(pool->counts().reused, 2u);
    auto fresh = pool->take(100);
    EXPECT_EQ(pool->counts().reused, 2u); // nothing kept: a new buffer

    // Bounded: a third buffer pushes out the smallest; one past the byte bound is not kept.
    pool->give(std::move(again));
    pool->give(std::move(large));
    pool->give(std::move(fresh)); // smaller than both kept: dropped
    EXPECT_EQ(pool->counts().kept, 2u);
    pool->give(std::vector<uint8_t>(2 << 20));
    EXPECT_EQ(pool->counts().kept, 2u);
    EXPECT_LE(pool->counts().keptBytes, size_t(1) << 20);
}

TEST(KGPacketBufferPool, TheConnectionGivesASentBufferBack) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    auto queue = std::make_shared<SerialQueue>("qv.kgmonitor.sender.connection");
    auto connection = NetConnection::make({"127.0.0.1", ntohs(address.sin_port)}, {.noDelay = true});
    connection->start(queue);
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);

    auto pool = KGPacketBufferPool::make();
    const auto units = filled(256 * 1024, 0x33);
    auto packet = *KGVideoPackets::frame(units, pool.get());
    const auto* data = packet.data();
    const size_t size = packet.size();
    std::promise<std::optional<NetError>> sent;
    connection->send(
        std::move(packet), NetContentContext::defaultMessage, true,
        pool->completion([&sent](const std::optional<NetError>& error) { sent.set_value(error); }));

    std::vector<uint8_t> received;
    uint8_t chunk[65536];
    while (received.size() < size) {
        const ssize_t got = ::read(peer, chunk, sizeof chunk);
        ASSERT_GT(got, 0);
        received.insert(received.end(), chunk, chunk + got);
    }
    auto done = sent.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(std::vector<uint8_t>(received.begin() + 5, received.end()), units);

    // The reclaim follows the completion on the I/O thread: wait for it rather than race it.
    for (int i = 0; i < 1000 && pool->counts().returned == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pool->counts().returned, 1u);
    auto next = pool->take(size);
    EXPECT_EQ(next.data(), data);

    connection->cancel();
    queue->sync([] {});
    ::close(peer);
    ::close(listener);
}
