#include "support/CMTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumivane;

TEST(CMTime, ArithmeticAndComparisonAreExactAcrossTimescales) {
    EXPECT_EQ(CMTime::make(1, 60) + CMTime::make(1, 60), CMTime::make(1, 30));
    EXPECT_EQ(CMTime::make(1, 3) + CMTime::make(1, 10000), CMTime::make(10003, 30000));
    EXPECT_EQ(CMTime::make(1, 48) - CMTime::make(1, 60), CMTime::make(1, 240));
    EXPECT_LT(CMTime::make(1, 3), CMTime::make(333334, 1000000));
    EXPECT_GT(CMTime::make(1, 3), CMTime::make(333333, 1000000));
    EXPECT_EQ(CMTime::make(2, 4), CMTime::make(1, 2));

    // Timescales whose common multiple overflows are rounded to the larger one and flagged.
    const CMTime rounded = CMTime::make(1, 2147483647) + CMTime::make(1, 2147483646);
    EXPECT_TRUE(rounded.isNumeric());
    EXPECT_TRUE(rounded.flags & CMTime::kHasBeenRounded);
    EXPECT_EQ(rounded.timescale, 2147483647);
    EXPECT_EQ(rounded.value, 2);
}

TEST(CMTime, ResultsBeyondSixtyFourBitsBecomeTheInfinityOfTheirSign) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    enum Expect { plusInfinity, minusInfinity, exact };
    struct Case {
        const char* name;
        CMTime result;
        Expect expect;
        int64_t value = 0;
    };
    const CMTime one = CMTime::make(1, 1);
    for (const Case& c : {
             Case{"max + 1", CMTime::make(kMax, 1) + one, plusInfinity},
             Case{"min - 1", CMTime::make(kMin, 1) - one, minusInfinity},
             Case{"0 - min", CMTime::make(0, 1) - CMTime::make(kMin, 1), plusInfinity},
             Case{"-1 - min", CMTime::make(-1, 1) - CMTime::make(kMin, 1), exact, kMax},
             Case{"min - min", CMTime::make(kMin, 1) - CMTime::make(kMin, 1), exact, 0},
             Case{"0 - min at 1/3", CMTime::make(0, 1) - CMTime::make(kMin, 3), plusInfinity},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.isPositiveInfinity(), c.expect == plusInfinity);
        EXPECT_EQ(c.result.isNegativeInfinity(), c.expect == minusInfinity);
        if (c.expect == exact) EXPECT_EQ(c.result, CMTime::make(c.value, 1));
    }
}

TEST(CMTime, NonNumericTimesOrderAndPropagate) {
    const CMTime one = CMTime::make(1, 1);
    EXPECT_FALSE((CMTime::invalid() + one).isValid());
    EXPECT_TRUE((CMTime::indefinite() + one).isIndefinite());
    EXPECT_TRUE((CMTime::positiveInfinity() + CMTime::negativeInfinity()).isIndefinite());
    EXPECT_TRUE((one - CMTime::positiveInfinity()).isNegativeInfinity());
    EXPECT_LT(CMTime::invalid(), CMTime::negativeInfinity());
    EXPECT_LT(CMTime::negativeInfinity(), one);
    EXPECT_LT(one, CMTime::positiveInfinity());
    EXPECT_LT(CMTime::positiveInfinity(), CMTime::indefinite());
    EXPECT_FALSE(CMTime::make(1, 0).isValid());
}
