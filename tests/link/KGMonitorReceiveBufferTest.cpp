#include "link/KGMonitorReceiveBuffer.h"
#include "link/KGMonitorProtocol.h"

#include "MonitorBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

struct Expected {
    KGMonitorPacketType type;
    Bytes payload;
};

// A stream of packets of mixed sizes with unknown types among them, and what a reader should see.
std::pair<Bytes, std::vector<Expected>> mixedStream(std::mt19937& rng, int packets) {
    Bytes stream;
    std::vector<Expected> expected;
    std::uniform_int_distribution<int> pick(0, 9);
    for (int i = 0; i < packets; ++i) {
        const int kind = pick(rng);
        const size_t size = kind == 0 ? 300'000 + rng() % 200'000 : kind < 3 ? 0 : rng() % 2000;
        Bytes payload(size);
        for (auto& b : payload)
            b = static_cast<uint8_t>(rng());
        if (kind == 9) {
            // 0x60 has no case: framed like any other packet but never handed out.
            Bytes unknown = KGMonitorProtocol::makePacket(KGMonitorPacketType::audio, payload);
            unknown[4] = 0x60;
            stream.insert(stream.end(), unknown.begin(), unknown.end());
            continue;
        }
        const auto type = kAllMonitorPacketTypes[rng() % kAllMonitorPacketTypes.size()];
        Bytes packet = KGMonitorProtocol::makePacket(type, payload);
        stream.insert(stream.end(), packet.begin(), packet.end());
        expected.push_back({type, std::move(payload)});
    }
    return {std::move(stream), std::move(expected)};
}

} // namespace

// Bytes arrive either appended from elsewhere or read in place into the room the buffer offers,
// where a read may fill less than it asked for.
TEST(KGMonitorReceiveBuffer, AnyChunkingYieldsThePacketsInOrder) {
    std::mt19937 rng(20240611);
    auto [stream, expected] = mixedStream(rng, 400);
    for (bool inPlace : {false, true})
        for (size_t maxChunk : {size_t{1} << 6, size_t{1} << 12, size_t{262'144}, size_t{3'000'000}}) {
            SCOPED_TRACE(testing::Message() << (inPlace ? "read in place, " : "appended, ") << maxChunk);
            KGMonitorReceiveBuffer buffer;
            size_t next = 0;
            for (size_t at = 0; at < stream.size();) {
                size_t n = std::min(stream.size() - at, 1 + rng() % maxChunk);
                if (inPlace) {
                    const auto room = buffer.appendRoom(n);
                    ASSERT_GE(room.size(), n);
                    n = std::min(stream.size() - at, room.size() - rng() % (room.size() / 2 + 1));
                    std::memcpy(room.data(), stream.data() + at, n);
                    buffer.commit(n);
                } else {
                    buffer.append(std::span(stream).subspan(at, n));
                }
                at += n;
                for (;;) {
                    auto r = KGMonitorProtocol::drainPacket(buffer);
                    ASSERT_FALSE(r.error) << r.error->description();
                    if (!r.packet) break;
                    ASSERT_LT(next, expected.size());
                    EXPECT_EQ(r.packet->type, expected[next].type);
                    ASSERT_TRUE(std::equal(r.packet->payload.begin(), r.packet->payload.end(),
                                           expected[next].payload.begin(), expected[next].payload.end()))
                        << "packet " << next;
                    ++next;
                }
            }
            EXPECT_EQ(next, expected.size());
            EXPECT_TRUE(buffer.empty());
            // Memory stays near the largest packet plus a chunk, not the whole stream.
            EXPECT_LT(buffer.capacity(), 3 * (500'005 + maxChunk) + (64u << 10));
        }
}

TEST(KGMonitorReceiveBuffer, ConsumeAndClearKeepTheRightBytes) {
    KGMonitorReceiveBuffer buffer;
    buffer.append(bytes("abcdef"));
    buffer.consume(2);
    EXPECT_EQ(text(buffer.bytes()), "cdef");
    buffer.append(bytes("gh"));
    EXPECT_EQ(text(buffer.bytes()), "cdefgh");
    buffer.consume(100);
    EXPECT_TRUE(buffer.empty());
    buffer.append(bytes("ij"));
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(KGMonitorReceiveBuffer, OneHugePacketDoesNotPinItsMemoryUnlessTheReaderKeepsThatMuch) {
    for (size_t retained : {KGMonitorReceiveBuffer::kDefaultRetainedCapacity, size_t{64} << 20}) {
        SCOPED_TRACE(retained);
        KGMonitorReceiveBuffer buffer(retained);
        buffer.append(KGMonitorProtocol::makePacket(KGMonitorPacketType::rawFrame, Bytes(32u << 20)));
        ASSERT_TRUE(KGMonitorProtocol::drainPacket(buffer).packet);
        const size_t big = buffer.capacity();
        EXPECT_GE(big, 32u << 20);
        buffer.append(KGMonitorProtocol::makePacket(KGMonitorPacketType::heartbeat, "{\"sequence\":2}"));
        if (retained < big)
            EXPECT_LT(buffer.capacity(), 1u << 20);
        else
            EXPECT_EQ(buffer.capacity(), big);
        auto r = KGMonitorProtocol::drainPacket(buffer);
        ASSERT_TRUE(r.packet);
        EXPECT_EQ(text(r.packet->payload), "{\"sequence\":2}");
    }
}

// The receive loop may end the connection (and clear or drop the buffer) while it still holds
// the packet it is dispatching, or take the next chunk before it is done with one.
TEST(KGMonitorReceiveBuffer, ADrainedPayloadOutlivesClearAndLaterAppends) {
    struct Case {
        const char* name;
        size_t size;
        bool clearFirst;
    };
    for (const Case& c :
         {Case{"small, then an append to the emptied buffer", 100, false}, Case{"small, cleared", 100, true},
          Case{"larger than the kept allocation, cleared", 5u << 20, true}}) {
        SCOPED_TRACE(c.name);
        std::optional<KGMonitorPacket> held;
        {
            KGMonitorReceiveBuffer buffer;
            buffer.append(KGMonitorProtocol::makePacket(KGMonitorPacketType::clipboard, Bytes(c.size, 'a')));
            held = KGMonitorProtocol::drainPacket(buffer).packet;
            ASSERT_TRUE(held);
            if (c.clearFirst) buffer.clear();
            buffer.append(KGMonitorProtocol::makePacket(KGMonitorPacketType::audio, Bytes(c.size, 'b')));
            auto next = KGMonitorProtocol::drainPacket(buffer);
            ASSERT_TRUE(next.packet);
            EXPECT_EQ(next.packet->ownedPayload(), Bytes(c.size, 'b'));
            EXPECT_EQ(held->ownedPayload(), Bytes(c.size, 'a'));
        }
        // Even the buffer's end leaves a held payload as it was.
        EXPECT_EQ(held->ownedPayload(), Bytes(c.size, 'a'));
    }
}
