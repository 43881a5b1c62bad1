// What changed between two pictures of the compositor's stream, and what a pool picture that holds
// an older screen needs converted.
#include "platform/wayland/PipeWireChangedParts.h"
#include "platform/linux/ChangedArea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumivane {
namespace {

constexpr int kPartsWidth = 300, kPartsHeight = 200, kPartsStride = kPartsWidth * 4 + 16;

struct Picture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kPartsStride) * kPartsHeight, 7);
    void paint(int x, int y) { bytes[size_t(y) * kPartsStride + size_t(x) * 4 + 1] ^= 0xFF; }
};

TEST(PipeWireChangedParts, EachBandOfRowsGivesTheSpanOfItsChangedTiles) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> painted;
        std::vector<ScreenRect> parts;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{70, 10}}, {{64, 0, 64, 64}}},
        {"the last pixel", {{299, 199}}, {{256, 192, 44, 8}}},
        {"both ends of a band", {{0, 130}, {299, 140}}, {{0, 128, 300, 64}}},
        {"two bands", {{5, 5}, {200, 100}}, {{0, 0, 64, 64}, {192, 64, 64, 64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture before, now;
        for (const auto& [x, y] : c.painted)
            now.paint(x, y);
        EXPECT_EQ(pipeWireChangedParts(now.bytes.data(), before.bytes.data(), kPartsStride, kPartsWidth,
                                       kPartsHeight),
                  c.parts);
    }
}

// The history on a 1920 x 1080 screen; the changes it gathers are covered as the X capture's are.
struct History {
    std::optional<std::vector<ScreenRect>> plan(const AVFrame* picture,
                                                std::optional<std::vector<ScreenRect>> changed) {
        return history.plan(picture, std::move(changed), 1920, 1080);
    }
    static std::vector<ScreenRect> cover(std::vector<ScreenRect> parts) {
        return coverChangedParts(parts, 1920, 1080);
    }
    ChangedPartsHistory history;
};

TEST(PipeWireChangedParts, APoolPictureGetsTheChangesSinceTheScreenItHoldsOrTheWholeScreen) {
    History history;
    AVFrame* const a = reinterpret_cast<AVFrame*>(0x10);
    AVFrame* const b = reinterpret_cast<AVFrame*>(0x20);
    const ScreenRect first{0, 0, 64, 64}, second{64, 64, 64, 64}, third{128, 0, 64, 64};
    // New pictures hold nothing yet.
    EXPECT_EQ(history.plan(a, std::vector{first}), std::nullopt);
    EXPECT_EQ(history.plan(b, std::vector{second}), std::nullopt);
    // `a` holds the first screen: the second's and third's changes bring it up to date.
    EXPECT_EQ(history.plan(a, std::vector{third}), History::cover({second, third}));
    EXPECT_EQ(history.plan(b, std::vector<ScreenRect>{}), History::cover({third}));
    // Unknown changes: every picture is converted whole once.
    EXPECT_EQ(history.plan(a, std::nullopt), std::nullopt);
    EXPECT_EQ(history.plan(b, std::vector{first}), std::nullopt);
    EXPECT_EQ(history.plan(a, std::vector{second}), History::cover({first, second}));
    // A picture whose conversion failed holds no known screen.
    history.history.forget(b);
    EXPECT_EQ(history.plan(b, std::vector{third}), std::nullopt);
}

TEST(PipeWireChangedParts, APictureLeftOutLongerThanTheRememberedChangesIsConvertedWhole) {
    History history;
    AVFrame* const kept = reinterpret_cast<AVFrame*>(0x10);
    AVFrame* const busy = reinterpret_cast<AVFrame*>(0x20);
    history.plan(kept, std::nullopt);
    for (int i = 0; i < 20; ++i)
        history.plan(busy, std::vector{ScreenRect{0, 0, 2, 2}});
    EXPECT_EQ(history.plan(kept, std::vector{ScreenRect{0, 0, 2, 2}}), std::nullopt);
}

} // namespace
} // namespace lumivane
