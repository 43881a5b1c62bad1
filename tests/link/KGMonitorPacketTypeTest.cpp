#include "link/KGMonitorPacketType.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumivane;
using T = KGMonitorPacketType;

TEST(KGMonitorPacketType, CasesHaveTheirWireBytesInDeclarationOrder) {
    const std::pair<T, uint8_t> expected[] = {
        {T::hello, 0x10},
        {T::displayProfile, 0x11},
        {T::createSessionAck, 0x12},
        {T::uiLanguageUpdate, 0x13},
        {T::videoParameterSets, 0x20},
        {T::videoFrame, 0x21},
        {T::rawFrame, 0x22},
        {T::audio, 0x23},
        {T::heartbeat, 0x30},
        {T::teardown, 0x31},
        {T::cursor, 0x32},
        {T::inputEvent, 0x33},
        {T::inputControlMode, 0x34},
        {T::brightness, 0x35},
        {T::clipboard, 0x36},
        {T::volume, 0x37},
        {T::displayTweaks, 0x38},
        {T::cursorImage, 0x39},
        {T::connectionProbe, 0x40},
        {T::secureHello, 0x50},
        {T::secureReply, 0x51},
        {T::pairRequest, 0x52},
        {T::pairAnswer, 0x53},
        {T::pairA, 0x54},
        {T::pairB, 0x55},
        {T::pairConfirm, 0x56},
        {T::kk1, 0x57},
        {T::kk2, 0x58},
        {T::secureFailure, 0x5E},
        {T::sealedRecord, 0x5F},
    };
    ASSERT_EQ(std::size(expected), kAllMonitorPacketTypes.size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kAllMonitorPacketTypes[i], expected[i].first);
        EXPECT_EQ(wireByte(expected[i].first), expected[i].second);
        EXPECT_NE(packetTypeName(expected[i].first), "unknown");
    }
}

TEST(KGMonitorPacketType, OnlyTheThirtyBytesMapToACase) {
    std::set<uint8_t> known;
    for (T type : kAllMonitorPacketTypes)
        known.insert(wireByte(type));
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        auto type = packetTypeFromByte(static_cast<uint8_t>(b));
        EXPECT_EQ(type.has_value(), known.count(static_cast<uint8_t>(b)) == 1);
        if (type) {
            EXPECT_EQ(wireByte(*type), b);
        }
    }
    for (uint8_t gap : {0x00, 0x0F, 0x14, 0x1F, 0x24, 0x2F, 0x3A, 0x3F, 0x41, 0x4F, 0x59, 0x5D, 0x60, 0xFF})
        EXPECT_FALSE(packetTypeFromByte(gap)) << int(gap);
}
