#include "link/KGMonitorProtocol.h"

#include "MonitorBytes.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
namespace P = KGMonitorProtocol;

namespace {

// A receive buffer fed by the test, with shorthands for what the reading loop sees.
class Drain : public ::testing::Test {
protected:
    void feed(const Bytes& chunk) { buffer.append(chunk); }

    KGMonitorDrainResult drain() {
        auto result = P::drainPacket(buffer);
        EXPECT_FALSE(result.packet && result.error) << "a result is a packet or an error, not both";
        return result;
    }

    void expectNothing() {
        auto r = drain();
        EXPECT_FALSE(r.packet);
        EXPECT_FALSE(r.error);
    }

    void expectPacket(KGMonitorPacketType type, const std::string& payload) {
        auto r = drain();
        ASSERT_TRUE(r.packet) << (r.error ? r.error->description() : "no packet");
        EXPECT_EQ(r.packet->type, type);
        EXPECT_EQ(text(r.packet->payload), payload);
    }

    KGMonitorReceiveBuffer buffer;
};

} // namespace

TEST(KGMonitorProtocolFraming, PacketsAreLengthTypeThenPayloadUnchanged) {
    EXPECT_EQ(P::makePacket(KGMonitorPacketType::teardown, "{}"), bytes({0, 0, 0, 3, 0x31, 0x7B, 0x7D}));
    EXPECT_EQ(P::makePacket(KGMonitorPacketType::heartbeat, Bytes{}), bytes({0, 0, 0, 1, 0x30}));

    Bytes binary(300);
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<uint8_t>(i * 7);
    auto packet = P::makePacket(KGMonitorPacketType::videoFrame, binary);
    ASSERT_EQ(packet.size(), 305u);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 5), bytes({0, 0, 0x01, 0x2D, 0x21}));
    EXPECT_EQ(Bytes(packet.begin() + 5, packet.end()), binary);
}

TEST(KGMonitorProtocolFraming, ReadBE32IsBigEndianAndRefusesShortReads) {
    const Bytes b = bytes({0xDE, 0xAD, 0xBE, 0xEF, 0x01});
    EXPECT_EQ(P::readBE32(b, 0), 0xDEADBEEFu);
    EXPECT_EQ(P::readBE32(b, 1), 0xADBEEF01u);
    EXPECT_FALSE(P::readBE32(b, 2));
    EXPECT_FALSE(P::readBE32(b, 6));
    EXPECT_FALSE(P::readBE32(Bytes{}, 0));
}

TEST_F(Drain, WaitsForTheTypeByteEvenWhenTheLengthIsComplete) {
    expectNothing();
    feed(bytes({0, 0, 0, 1}));
    expectNothing();
    EXPECT_EQ(buffer.size(), 4u);
    feed(bytes({0x30}));
    expectPacket(KGMonitorPacketType::heartbeat, "");
    EXPECT_TRUE(buffer.empty());
}

TEST_F(Drain, BadLengthsAreReportedAtFiveBytesAndLeaveTheBufferAlone) {
    struct Case {
        Bytes header;
        uint32_t length;
    };
    for (const Case& c : {Case{bytes({0, 0, 0, 0, 0x30}), 0u}, Case{bytes({0x04, 0, 0, 1, 0x21}), 0x4000001u},
                          Case{bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x21}), 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.length);
        KGMonitorReceiveBuffer fresh;
        fresh.append(c.header);
        auto r = P::drainPacket(fresh);
        ASSERT_TRUE(r.error);
        EXPECT_FALSE(r.packet);
        EXPECT_EQ(*r.error, KGMonitorProtocolError{c.length});
        EXPECT_EQ(r.error->description(), "invalid packet length " + std::to_string(c.length));
        EXPECT_EQ(Bytes(fresh.bytes().begin(), fresh.bytes().end()), c.header);
        // The error is sticky: the stream cannot be resynchronised.
        EXPECT_EQ(P::drainPacket(fresh).error, r.error);
    }
}

TEST_F(Drain, AnUnknownPacketBeforeABadLengthIsDroppedAndTheBadHeaderStays) {
    feed(concat({bytes({0, 0, 0, 2, 0x60, 'z'}), bytes({0, 0, 0, 0, 0x31})}));
    auto r = drain();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->invalidPacketLength, 0u);
    EXPECT_EQ(Bytes(buffer.bytes().begin(), buffer.bytes().end()), bytes({0, 0, 0, 0, 0x31}));
}

TEST_F(Drain, TheLargestLengthIsAcceptedAndWaitedFor) {
    feed(bytes({0x04, 0, 0, 0, 0x21}));
    expectNothing();
    Bytes body(0x4000000 - 1, 0xAB);
    body.back() = 0xCD;
    feed(Bytes(body.begin(), body.end() - 1));
    expectNothing();
    EXPECT_EQ(buffer.size(), 0x4000003u);
    feed(Bytes{body.back()});
    auto r = drain();
    ASSERT_TRUE(r.packet);
    EXPECT_EQ(r.packet->type, KGMonitorPacketType::videoFrame);
    ASSERT_EQ(r.packet->payload.size(), body.size());
    EXPECT_TRUE(std::equal(r.packet->payload.begin(), r.packet->payload.end(), body.begin()));
    EXPECT_TRUE(buffer.empty());
}

// Once the header is in, a large packet is waited for in storage of its full size: the rest is
// written once, not copied again at every growth step, even when the last read also carries the
// start of the next packet.
TEST_F(Drain, ALargePacketIsReceivedIntoOneAllocation) {
    const size_t bodySize = 24u << 20;
    const Bytes packet = P::makePacket(KGMonitorPacketType::clipboard, Bytes(bodySize, 'c'));
    const Bytes next = P::makePacket(KGMonitorPacketType::heartbeat, "{\"sequence\":1}");
    const size_t read = KGMonitorReceiveBuffer::kReadAhead;
    feed(Bytes(packet.begin(), packet.begin() + read));
    expectNothing();
    const uint8_t* storage = buffer.sharedStorage().get();
    EXPECT_GE(buffer.capacity(), packet.size());
    size_t at = read;
    for (; packet.size() - at > read / 2; at += read / 2) {
        feed(Bytes(packet.begin() + at, packet.begin() + at + read / 2));
        expectNothing();
    }
    const size_t startOfAnother = read - (packet.size() - at) - next.size();
    feed(concat({Bytes(packet.begin() + at, packet.end()), next,
                 Bytes(packet.begin(), packet.begin() + startOfAnother)}));
    EXPECT_EQ(buffer.sharedStorage().get(), storage) << "the packet's bytes were moved";
    auto r = drain();
    ASSERT_TRUE(r.packet);
    EXPECT_EQ(r.packet->payload.size(), bodySize);
    EXPECT_EQ(r.packet->payload.data(), storage + P::kHeaderSize);
    expectPacket(KGMonitorPacketType::heartbeat, "{\"sequence\":1}");
    expectNothing();
}

TEST_F(Drain, UnknownTypesAreSkippedWithinTheSameCall) {
    feed(concat({bytes({0, 0, 0, 3, 0x14, 'x', 'y'}), bytes({0, 0, 0, 1, 0xFF}),
                 P::makePacket(KGMonitorPacketType::heartbeat, "{\"sequence\":1}")}));
    expectPacket(KGMonitorPacketType::heartbeat, "{\"sequence\":1}");
    EXPECT_TRUE(buffer.empty());

    feed(bytes({0, 0, 0, 2, 0x41, 0}));
    expectNothing();
    EXPECT_TRUE(buffer.empty()) << "an unknown packet alone is consumed";

    // An unknown packet followed by a partial one: the partial one stays for the next chunk.
    feed(concat({bytes({0, 0, 0, 1, 0x00}), bytes({0, 0, 0, 3, 0x31, '{'})}));
    expectNothing();
    EXPECT_EQ(buffer.size(), 6u);
    feed(bytes("}"));
    expectPacket(KGMonitorPacketType::teardown, "{}");
}

TEST_F(Drain, CoalescedPacketsComeOutOnePerCallInOrder) {
    feed(concat({P::makePacket(KGMonitorPacketType::teardown, "{\"reason\":\"a\"}"),
                 P::makePacket(KGMonitorPacketType::clipboard, "{\"text\":\"b\"}"),
                 P::makePacket(KGMonitorPacketType::secureHello, Bytes{})}));
    // Views handed out earlier stay valid while nothing is appended.
    auto first = drain();
    auto second = drain();
    auto third = drain();
    ASSERT_TRUE(first.packet && second.packet && third.packet);
    EXPECT_EQ(first.packet->type, KGMonitorPacketType::teardown);
    EXPECT_EQ(text(first.packet->payload), "{\"reason\":\"a\"}");
    EXPECT_EQ(second.packet->type, KGMonitorPacketType::clipboard);
    EXPECT_EQ(text(second.packet->payload), "{\"text\":\"b\"}");
    EXPECT_EQ(third.packet->type, KGMonitorPacketType::secureHello);
    EXPECT_TRUE(third.packet->payload.empty());
    expectNothing();
}

TEST_F(Drain, ASplitPacketComesOutOnlyAfterItsLastByte) {
    const Bytes packet =
        P::makePacket(KGMonitorPacketType::displayTweaks, "{\"nightShift\":true,\"trueTone\":false}");
    // Every split point, including inside the length field.
    for (size_t cut = 1; cut < packet.size(); ++cut) {
        SCOPED_TRACE(cut);
        buffer.clear();
        feed(Bytes(packet.begin(), packet.begin() + cut));
        expectNothing();
        EXPECT_EQ(buffer.size(), cut);
        feed(Bytes(packet.begin() + cut, packet.end()));
        expectPacket(KGMonitorPacketType::displayTweaks, "{\"nightShift\":true,\"trueTone\":false}");
        EXPECT_TRUE(buffer.empty());
    }
}

TEST_F(Drain, ACopiedPayloadOutlivesLaterAppends) {
    feed(P::makePacket(KGMonitorPacketType::clipboard, "{\"text\":\"keep\"}"));
    auto r = drain();
    ASSERT_TRUE(r.packet);
    const Bytes kept = r.packet->ownedPayload();
    feed(Bytes(1 << 20, 0xEE));
    EXPECT_EQ(text(kept), "{\"text\":\"keep\"}");
}
