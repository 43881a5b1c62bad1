// The card's rules and the adaptive grid, apart from any view; and the console's keys in every
// language file.
#include "console/KGAdaptiveGridLayout.h"
#include "console/KGSessionCardRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumivane;

TEST(SessionCardRules, LevelsAreWholePercentagesWithHalvesAwayFromZero) {
    const struct {
        double fraction;
        const char* text;
    } cases[] = {
        {0.125, "13%"},       {1.0, "100%"},
        {0.0, "0%"},          {0.005, "1%"},
        {0.994, "99%"},       {-0.001, "0%"},
        {-0.125, "-13%"},     {1.5, "150%"},
        {std::nan(""), "–%"}, {std::numeric_limits<double>::infinity(), "–%"},
        {1e300, "–%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KGSessionCardRules::percentText(c.fraction), c.text) << c.fraction;
}

TEST(SessionCardRules, ButtonsAndChipFollowTheSessionState) {
    // connect: connected, has dial addresses → enabled
    EXPECT_FALSE(KGSessionCardRules::connectEnabled(false, false));
    EXPECT_TRUE(KGSessionCardRules::connectEnabled(false, true));
    EXPECT_TRUE(KGSessionCardRules::connectEnabled(true, false));
    EXPECT_TRUE(KGSessionCardRules::connectEnabled(true, true));

    const struct {
        size_t sessions;
        bool connected, streaming, enabled;
    } removal[] = {
        {1, false, false, false}, {2, false, false, true}, {3, false, false, true},
        {2, true, false, false},  {2, false, true, false}, {2, true, true, false},
    };
    for (const auto& c : removal)
        EXPECT_EQ(KGSessionCardRules::removeEnabled(c.sessions, c.connected, c.streaming), c.enabled)
            << c.sessions << " " << c.connected << " " << c.streaming;

    EXPECT_STREQ(KGSessionCardRules::chipKey(false, false), "sender.status_chip.idle");
    EXPECT_STREQ(KGSessionCardRules::chipKey(true, false), "sender.status_chip.connected");
    EXPECT_STREQ(KGSessionCardRules::chipKey(true, true), "sender.status_chip.live");
    // Streaming counts even in a moment where the link is already reported down.
    EXPECT_STREQ(KGSessionCardRules::chipKey(false, true), "sender.status_chip.live");
}

TEST(AdaptiveGrid, AsManyColumnsAsFitAt180PointsTwelveApart) {
    const struct {
        int width, columns;
    } cases[] = {{0, 1}, {179, 1}, {371, 1}, {372, 2}, {563, 2}, {564, 3}, {756, 4}, {1400, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(KGAdaptiveGridLayout::columnsFor(c.width), c.columns) << c.width;
}
