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

    const CMTime huge = CMTime::make(std::numeric_limits<int64_t>::max(), 1);
    EXPECT_TRUE((huge + CMTime::make(1, 1)).isPositiveInfinity());
    EXPECT_TRUE(
        (CMTime::make(std::numeric_limits<int64_t>::min(), 1) - CMTime::make(1, 1)).isNegativeInfinity());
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
