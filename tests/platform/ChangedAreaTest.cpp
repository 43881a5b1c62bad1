// What the capture converts again after drawing: every changed pixel, and not much more.
#include "platform/linux/ChangedArea.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumivane {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Marks each rectangle's pixels (clipped) on a picture-sized map.
std::vector<bool> covered(const std::vector<ScreenRect>& rects) {
    std::vector<bool> map(size_t(kWidth) * kHeight, false);
    for (const auto& r : rects)
        for (int y = std::max(0, r.y); y < std::min(kHeight, r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(kWidth, r.x + r.width); ++x)
                map[size_t(y) * kWidth + size_t(x)] = true;
    return map;
}

long count(const std::vector<bool>& map) {
    return long(std::count(map.begin(), map.end(), true));
}

// A screen painted in 64-pixel tiles with 2-pixel gaps: one column band of tiles, as a moving
// picture repaints it, reported tile by tile.
std::vector<ScreenRect> tileBand(int firstColumn, int columns) {
    std::vector<ScreenRect> tiles;
    for (int row = 0; row * 64 < kHeight; ++row)
        for (int column = firstColumn; column < firstColumn + columns; ++column)
            tiles.push_back({column * 64, row * 64, 62, 62});
    return tiles;
}

TEST(ChangedArea, CoversEveryChangedPixelWithLittleMore) {
    struct Case {
        const char* what;
        std::vector<ScreenRect> parts;
        double mostCoveredPerChanged;
    };
    auto bandAndClock = tileBand(10, 3);
    bandAndClock.push_back({0, 0, 96, 24}); // a clock in the corner, far from the band
    auto twice = tileBand(4, 2);
    const auto again = tileBand(4, 2); // two reads that saw the same drawing
    twice.insert(twice.end(), again.begin(), again.end());
    const std::vector<Case> cases = {
        {"a moving band and a clock in the corner", bandAndClock, 1.15},
        {"the same places reported by two reads", twice, 1.15},
        {"parts partly off the picture", {{-20, -10, 60, 40}, {kWidth - 30, kHeight - 6, 100, 100}}, 2.0},
        {"one small part", {{101, 203, 5, 3}}, 100.0},
    };
    for (const auto& c : cases) {
        const auto out = coverChangedParts(c.parts, kWidth, kHeight);
        const auto changed = covered(c.parts), converted = covered(out);
        long leftOut = 0;
        for (size_t i = 0; i < changed.size(); ++i)
            leftOut += changed[i] && !converted[i];
        EXPECT_EQ(leftOut, 0) << c.what << ": changed pixels not converted";
        for (const auto& r : out) {
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= kWidth && r.y + r.height <= kHeight)
                << c.what;
            EXPECT_FALSE(r.empty()) << c.what;
        }
        // Every rectangle converted once: their areas add up to no more than what they cover.
        long area = 0;
        for (const auto& r : out)
            area += long(r.width) * r.height;
        EXPECT_EQ(area, count(converted)) << c.what;
        EXPECT_LE(double(area), c.mostCoveredPerChanged * double(count(changed))) << c.what;
    }
}

TEST(ChangedArea, NothingChangedOnThePictureGivesNothing) {
    EXPECT_TRUE(coverChangedParts({}, kWidth, kHeight).empty());
    const std::vector<ScreenRect> off = {{kWidth, 0, 10, 10}, {0, -30, 10, 20}, {5, 5, 0, 9}};
    EXPECT_TRUE(coverChangedParts(off, kWidth, kHeight).empty());
}

} // namespace
} // namespace lumivane
