#include "link/KGMonitorProtocol.h"

#include "MonitorBytes.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

KGMonitorCursorImage image(int64_t w, int64_t h) {
    return {.id = 7,
            .width = w,
            .height = h,
            .hotX = 0,
            .hotY = 0,
            .frameWidth = 640,
            .frameHeight = 480,
            .bgra = Bytes(w > 0 && h > 0 && w <= 1024 && h <= 1024 ? size_t(w * h * 4) : 0, 0x80)};
}

} // namespace

TEST(KGMonitorCursorImage, OnlyPicturesWithinTheLimitsArePacked) {
    struct Case {
        const char* name;
        KGMonitorCursorImage (*make)();
        bool accepted;
    };
    const Case cases[] = {
        {"1x1", [] { return image(1, 1); }, true},
        {"256x256 largest", [] { return image(256, 256); }, true},
        {"hot spot on the far edge",
         [] {
             auto i = image(32, 16);
             i.hotX = 32;
             i.hotY = 16;
             return i;
         },
         true},
        {"frame 1024 wide and high",
         [] {
             auto i = image(8, 8);
             i.frameWidth = i.frameHeight = 1024;
             return i;
         },
         true},
        {"width 0", [] { return image(0, 8); }, false},
        {"height 0", [] { return image(8, 0); }, false},
        {"width 257", [] { return image(257, 1); }, false},
        {"height 257", [] { return image(1, 257); }, false},
        {"negative width",
         [] {
             auto i = image(8, 8);
             i.width = -8;
             return i;
         },
         false},
        {"hotX past the edge",
         [] {
             auto i = image(8, 8);
             i.hotX = 9;
             return i;
         },
         false},
        {"hotY past the edge",
         [] {
             auto i = image(8, 8);
             i.hotY = 9;
             return i;
         },
         false},
        {"negative hotX",
         [] {
             auto i = image(8, 8);
             i.hotX = -1;
             return i;
         },
         false},
        {"negative hotY",
         [] {
             auto i = image(8, 8);
             i.hotY = -1;
             return i;
         },
         false},
        {"frameWidth 1025",
         [] {
             auto i = image(8, 8);
             i.frameWidth = 1025;
             return i;
         },
         false},
        {"frameHeight 1025",
         [] {
             auto i = image(8, 8);
             i.frameHeight = 1025;
             return i;
         },
         false},
        {"frameWidth 0",
         [] {
             auto i = image(8, 8);
             i.frameWidth = 0;
             return i;
         },
         false},
        {"negative frameHeight",
         [] {
             auto i = image(8, 8);
             i.frameHeight = -480;
             return i;
         },
         false},
        {"pixels one byte short",
         [] {
             auto i = image(8, 8);
             i.bgra.pop_back();
             return i;
         },
         false},
        {"pixels one byte long",
         [] {
             auto i = image(8, 8);
             i.bgra.push_back(0);
             return i;
         },
         false},
        {"width that only fits in 16 bits",
         [] {
             auto i = image(8, 8);
             i.width = 65536 + 8;
             return i;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = c.make();
        const auto packet = KGMonitorProtocol::makeCursorImagePacket(picture);
        ASSERT_EQ(packet.has_value(), c.accepted);
        if (packet) {
            EXPECT_EQ(packet->size(), 4 + 1 + 16 + picture.bgra.size());
        }
    }
}

TEST(KGMonitorCursorImage, LayoutIsABigEndianHeaderThenThePixels) {
    KGMonitorCursorImage picture{.id = 0x01020304,
                                 .width = 1,
                                 .height = 1,
                                 .hotX = 1,
                                 .hotY = 0,
                                 .frameWidth = 1024,
                                 .frameHeight = 0x0300,
                                 .bgra = bytes({0x10, 0x20, 0x30, 0xFF})};
    auto packet = KGMonitorProtocol::makeCursorImagePacket(picture);
    ASSERT_TRUE(packet);
    EXPECT_EQ(*packet,
              bytes({0,    0,    0,    21,   0x39,                      // frame: length 21, cursorImage
                     0x01, 0x02, 0x03, 0x04, 0,    1, 0, 1, 0, 1, 0, 0, // id, width, height, hotX, hotY
                     0x04, 0x00, 0x03, 0x00,                            // frameWidth, frameHeight
                     0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(packet->size(), 25u);

    // It reads back through the receiving side's framing.
    KGMonitorReceiveBuffer buffer;
    buffer.append(*packet);
    auto r = KGMonitorProtocol::drainPacket(buffer);
    ASSERT_TRUE(r.packet);
    EXPECT_EQ(r.packet->type, KGMonitorPacketType::cursorImage);
    EXPECT_EQ(r.packet->payload.size(), 20u);
}

TEST(KGMonitorCursorImage, EqualityComparesEveryFieldAndThePixelsByContent) {
    const auto a = image(2, 2);
    auto b = image(2, 2);
    EXPECT_EQ(a, b);
    b.bgra[15] ^= 1;
    EXPECT_NE(a, b);
    b = a;
    b.id = 8;
    EXPECT_NE(a, b);
}
