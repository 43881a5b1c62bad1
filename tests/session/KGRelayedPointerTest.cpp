// The pure pointer rules: where an injected move starts and lands, how the frame maps a position,
// the shape numbers, pointer pictures and the modifier clause.
#include "session/KGRelayedPointer.h"
#include "session/KGPointerPictures.h"
#include "session/KGReceiverPointerGeometry.h"
#include "session/KGSystemEventsTyping.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivane;
namespace RP = KGRelayedPointer;
namespace Geo = KGReceiverPointerGeometry;

namespace {
const EventRect A{0, 0, 1440, 900};
const EventRect B{1440, 0, 2560, 1440};
} // namespace

TEST(KGRelayedPointer, StartChainsFromTheCachedPointWhileTheRealPointerStaysNear) {
    struct Case {
        std::optional<EventPoint> cached;
        std::vector<EventPoint> recent;
        std::optional<EventPoint> real;
        std::optional<EventPoint> expected;
    };
    const Case cases[] = {
        {EventPoint{500, 500}, {}, EventPoint{501.5, 498}, EventPoint{500, 500}},
        {EventPoint{500, 500}, {}, EventPoint{503, 500}, EventPoint{503, 500}},
        {EventPoint{500, 500}, {{502, 501}}, EventPoint{503, 500}, EventPoint{500, 500}},
        {std::nullopt, {}, EventPoint{7, 8}, EventPoint{7, 8}},
        {EventPoint{1, 2}, {}, std::nullopt, EventPoint{1, 2}},
        {std::nullopt, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RP::start(c.cached, c.recent, c.real), c.expected);
}

TEST(KGRelayedPointer, TargetStaysOnADisplay) {
    struct Case {
        EventPoint from;
        int64_t dx, dy;
        std::vector<EventRect> displays;
        EventPoint expected;
    };
    const Case cases[] = {
        {{1400, 850}, 100, 100, {A, B}, {1500, 950}}, // lands in B as it is
        {{1000, 850}, 20, 100, {A, B}, {1020, 899}},  // vertical part fails, horizontal in A
        {{100, 100}, 99999, 99999, {A}, {1439, 899}}, // far beyond the outer edge
        {{5000, 5000}, 1, 1, {A, B}, {3999, 1439}},   // stale start outside: nearest display
        {{-10, 500}, 0, 0, {A, EventRect{-2000, 0, 1981, 900}}, {0, 500}}, // equally near: first listed
        {{10, 10}, 5, 5, {}, {15, 15}},                                    // no displays
    };
    for (const auto& c : cases)
        EXPECT_EQ(RP::target(c.from, c.dx, c.dy, c.displays), c.expected);
}

TEST(KGRelayedPointer, DisplayNames) {
    EXPECT_EQ(RP::displayName(5, 5, true), "the iMac");
    EXPECT_EQ(RP::displayName(7, 5, true), "this computer's built-in display");
    EXPECT_EQ(RP::displayName(3, 5, false), "display 3");
}

TEST(KGReceiverPointerGeometry, FitsTheDisplayIntoTheFrame) {
    const EventRect wide{0, 0, 2560, 1440}, tall{100, 50, 1920, 1200};
    EXPECT_EQ(Geo::place({1280, 720}, wide, 1920, 1080), (Geo::Placement{960, 540, true}));
    EXPECT_EQ(Geo::place({100, 50}, tall, 1920, 1080), (Geo::Placement{96, 0, true}));
    EXPECT_EQ(Geo::place({90, 60}, tall, 1920, 1080), (Geo::Placement{96, 9, false}));
    EXPECT_EQ(Geo::place({2560, 0}, wide, 1920, 1080), (Geo::Placement{1920, 0, true}));
    EXPECT_EQ(Geo::place({std::nan(""), 0}, wide, 1920, 1080).x, 0);
    EXPECT_DOUBLE_EQ(Geo::scale(wide, 5120, 2880), 2.0);
    EXPECT_DOUBLE_EQ(Geo::scale(wide, 0, 2880), 1.0);
}

TEST(KGPointerPictures, ShapesByNameThenByHotSpot) {
    auto cursor = [](std::string name, int w, int h, int hx, int hy) {
        CursorPicture c;
        c.name = std::move(name);
        c.width = w;
        c.height = h;
        c.hotX = hx;
        c.hotY = hy;
        return c;
    };
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("xterm", 16, 16, 0, 0)), 1);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("grabbing", 16, 16, 0, 0)), 5);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("openhand", 16, 16, 0, 0)), 5);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("nwse-resize", 16, 16, 8, 8)), 7);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("nesw-resize", 16, 16, 8, 8)), 8);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("", 16, 16, 8, 8)), 3);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("", 9, 18, 4, 9)), 1); // within 2 points of the centre
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("", 16, 16, 5, 0)), 2);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("", 16, 16, 0, 0)), 0);
    EXPECT_EQ(KGPointerPictures::cursorType(cursor("", 0, 16, 0, 0)), 0);
}

TEST(KGPointerPictures, PicturesScaleWithTheFrameWithinTheirLimits) {
    auto picture = [](int w, int h, int hx, int hy) {
        CursorPicture c;
        c.width = w;
        c.height = h;
        c.hotX = hx;
        c.hotY = hy;
        c.bgra.assign(size_t(w) * h * 4, 0x7f);
        return c;
    };
    auto arrow = KGPointerPictures::pointerPicture(picture(16, 16, 3, 4), 2.0);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(std::tuple(arrow->width, arrow->height, arrow->hotX, arrow->hotY, arrow->frameWidth,
                         arrow->frameHeight),
              std::tuple(32, 32, 6, 8, 32, 32));
    EXPECT_EQ(arrow->bgra.size(), 32u * 32 * 4);
    EXPECT_EQ(arrow->id, 0u);

    auto wide = KGPointerPictures::pointerPicture(picture(200, 100, 0, 0), 2.0);
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::tuple(wide->width, wide->height, wide->frameWidth, wide->frameHeight),
              std::tuple(256, 128, 400, 200));
    auto huge = KGPointerPictures::pointerPicture(picture(200, 100, 0, 0), 6.0);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->frameWidth, 1024);

    EXPECT_FALSE(KGPointerPictures::pointerPicture(picture(16, 16, 0, 0), 0));
    EXPECT_FALSE(KGPointerPictures::pointerPicture(CursorPicture{}, 1));
}

TEST(KGSystemEventsTyping, ModifierClause) {
    EXPECT_EQ(KGSystemEventsTyping::appleScriptModifierClause(0), "");
    EXPECT_EQ(KGSystemEventsTyping::appleScriptModifierClause(8), " using {command down}");
    EXPECT_EQ(KGSystemEventsTyping::appleScriptModifierClause(15),
              " using {control down, option down, shift down, command down}");
    EXPECT_EQ(KGSystemEventsTyping::appleScriptModifierClause(16), "");
    EXPECT_EQ(KGSystemEventsTyping::describe(12, 9), "key code 12 using {control down, command down}");
}
