#include "support/KGFrameRatePacer.h"

#include <gtest/gtest.h>

using namespace lumivane;

namespace {
KGFrameRatePacer pacerAt(int32_t fps) {
    KGFrameRatePacer pacer;
    pacer.frameInterval = CMTime::make(1, fps);
    pacer.deadlineTolerance = CMTime::make(1, 10000);
    return pacer;
}
// Seconds as a rational with microsecond precision.
CMTime at(double seconds) {
    return CMTime::make(static_cast<int64_t>(seconds * 1'000'000 + 0.5), 1'000'000);
}
} // namespace

TEST(KGFrameRatePacer, ThinsA120HzSourceToEveryOtherFrameAt60) {
    KGFrameRatePacer pacer = pacerAt(60);
    for (int i = 0; i < 240; ++i)
        EXPECT_EQ(pacer.shouldEmit(CMTime::make(i, 120)), i % 2 == 0) << "frame " << i;
}

TEST(KGFrameRatePacer, FramesWithinTheToleranceBeforeTheDeadlineCount) {
    // Deadline 1/60 s = 20000/1200000; 0.05 ms = 60, 0.2 ms = 240 in that timescale.
    KGFrameRatePacer early = pacerAt(60);
    ASSERT_TRUE(early.shouldEmit(CMTime::make(0, 1)));
    EXPECT_TRUE(early.shouldEmit(CMTime::make(20000 - 60, 1'200'000)));
    EXPECT_EQ(*early.nextDeadline, CMTime::make(2, 60)); // the grid is kept

    KGFrameRatePacer tooEarly = pacerAt(60);
    ASSERT_TRUE(tooEarly.shouldEmit(CMTime::make(0, 1)));
    EXPECT_FALSE(tooEarly.shouldEmit(CMTime::make(20000 - 240, 1'200'000)));
    EXPECT_EQ(*tooEarly.nextDeadline, CMTime::make(1, 60));
}

TEST(KGFrameRatePacer, LateOrRestartedSourcesReanchorTheGrid) {
    struct Case {
        double frame;
        bool emitted;
        CMTime nextDeadline;
    };
    const CMTime interval = CMTime::make(1, 60);
    for (const Case& c : {
             Case{0.5, true, at(0.5) + interval},   // back by more than one interval
             Case{0.99, false, at(1.0)},            // early
             Case{1.01, true, at(1.0) + interval},  // a little late: keep the grid
             Case{1.05, true, at(1.05) + interval}, // more than an interval late
         }) {
        SCOPED_TRACE(c.frame);
        KGFrameRatePacer pacer = pacerAt(60);
        pacer.nextDeadline = at(1.0);
        EXPECT_EQ(pacer.shouldEmit(at(c.frame)), c.emitted);
        EXPECT_EQ(*pacer.nextDeadline, c.nextDeadline);
    }
}

TEST(KGFrameRatePacer, InvalidIntervalOrFrameTimesPassWithoutPacing) {
    KGFrameRatePacer unpaced;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(unpaced.shouldEmit(CMTime::make(i, 1000)));
    EXPECT_FALSE(unpaced.nextDeadline);

    KGFrameRatePacer pacer = pacerAt(30);
    pacer.nextDeadline = at(2.0);
    EXPECT_TRUE(pacer.shouldEmit(CMTime::invalid()));
    EXPECT_TRUE(pacer.shouldEmit(CMTime::indefinite()));
    EXPECT_EQ(*pacer.nextDeadline, at(2.0));

    KGFrameRatePacer first = pacerAt(48);
    EXPECT_TRUE(first.shouldEmit(at(3.0)));
    EXPECT_EQ(*first.nextDeadline, at(3.0) + CMTime::make(1, 48));
}
