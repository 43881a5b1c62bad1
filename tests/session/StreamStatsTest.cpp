// The statistics window, its summary line, the 5K 60 verdict and the capture health rules.
#include "session/KGCaptureHealth.h"
#include "session/QELStreamStats.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivane;
using State = KGCaptureHealth::State;

TEST(QELStreamStats, SummaryLineClosesTheWindowButKeepsRingAndStreak) {
    QELStreamStats stats;
    stats.captured = stats.submitted = stats.encoded = stats.sent = 600;
    stats.behindStreak = 1;
    // 569 times of 6.2 ms and 31 of 9.8 ms: the 300th is 6.2, the 570th (p95) is 9.8.
    for (int i = 0; i < 600; ++i)
        stats.recordEncoded(i < 569 ? 6.2 : 9.8);
    stats.encoded = 600;
    EXPECT_EQ(stats.summary("smooth1440p60", 10.02),
              "stream 10 s (smooth1440p60): captured 59.9/s submitted 59.9/s encoded 59.9/s sent 59.9/s "
              "encode p50 6.2 ms p95 9.8 ms");
    EXPECT_EQ(stats.captured + stats.submitted + stats.encoded + stats.sent + stats.samples, 0);
    EXPECT_EQ(stats.behindStreak, 1);
    EXPECT_EQ(stats.encodeMilliseconds.size(), QELStreamStats::kRingLength);
    EXPECT_DOUBLE_EQ(stats.encodeMilliseconds[0], 6.2);
    // An empty window, elapsed 0: 0.001 s, printed as 0 s, no encode times.
    EXPECT_EQ(stats.summary("native5k", 0),
              "stream 0 s (native5k): captured 0.0/s submitted 0.0/s encoded 0.0/s sent 0.0/s encode n/a");
}

TEST(QELStreamStats, RecordEncodedCountsEveryOutputAndKeepsOnlyUsableTimes) {
    QELStreamStats stats;
    stats.recordEncoded(std::nullopt);
    stats.recordEncoded(-1);
    stats.recordEncoded(std::nan(""));
    EXPECT_EQ(stats.encoded, 3);
    EXPECT_EQ(stats.samples, 0);
    for (int i = 0; i < 1201; ++i)
        stats.recordEncoded(i == 1200 ? 99.0 : 1.0);
    EXPECT_DOUBLE_EQ(stats.encodeMilliseconds[0], 99.0); // the 1,201st overwrote slot 0
    EXPECT_EQ(stats.samples, 1201);
    // The summary uses all 1,200 slots: p95 of 1,199 ones and one 99 is 1.
    EXPECT_NE(stats.summary("x", 10).find("encode p50 1.0 ms p95 1.0 ms"), std::string::npos);
}

TEST(QELStreamStats, NearestRankPercentile) {
    EXPECT_EQ(QELStreamStats::percentile({}, 0.5), 0);
    EXPECT_EQ(QELStreamStats::percentile({7}, 0.01), 7);
    EXPECT_EQ(QELStreamStats::percentile({7}, 0.99), 7);
    EXPECT_EQ(QELStreamStats::percentile({1, 2, 3, 4}, 0.5), 2);
    EXPECT_EQ(QELStreamStats::percentile({1, 2, 3, 4}, 0.95), 4);
}

TEST(QELStreamStats, FiveK60VerdictNeedsTwoBehindWindowsInARow) {
    struct Window {
        int captured, sent;
        std::optional<bool> verdict;
        int streak;
    };
    // Each row is one 10 s window, in order, on one statistics value.
    const Window windows[] = {
        {600, 500, std::nullopt, 1}, // behind once: no verdict yet
        {600, 560, std::nullopt, 1}, // between 55 and 57: no verdict, streak kept
        {600, 500, true, 2},         // behind again: falls behind
        {600, 500, true, 3},
        {400, 100, std::nullopt, 3}, // under 45 captured: no verdict whatever is sent
        {600, 580, false, 0},        // keeps up: clears the streak
        {600, 500, std::nullopt, 1},
        {560, 540, std::nullopt, 1}, // 56 vs 54: gap below 3
    };
    QELStreamStats stats;
    int row = 0;
    for (const auto& w : windows) {
        stats.captured = w.captured;
        stats.sent = w.sent;
        EXPECT_EQ(stats.fiveK60Verdict(10.0), w.verdict) << "window " << row;
        EXPECT_EQ(stats.behindStreak, w.streak) << "window " << row;
        (void)stats.summary("native5k60Experimental", 10.0);
        ++row;
    }
}

TEST(KGCaptureHealth, ObserveMovesProgressOnlyWhenLeavingAQuietState) {
    auto health = KGCaptureHealth::startingAt(100);
    health.observe(State::idle, 101);
    health.observe(State::idle, 102);
    EXPECT_EQ(health.idleCount, 2u);
    EXPECT_EQ(health.progressAt, 100);
    health.observe(State::active, 103); // idle → active
    EXPECT_EQ(health.progressAt, 103);
    health.observe(State::active, 104); // active → active
    EXPECT_EQ(health.progressAt, 103);
    health.observe(State::blank, 105);
    health.observe(State::stopped, 106); // blank → stopped is no progress
    EXPECT_EQ(health.progressAt, 103);
    EXPECT_EQ(health.state, State::stopped);
}

TEST(KGCaptureHealth, ShouldRestartTable) {
    struct Row {
        State state;
        bool hadFrame;
        double sinceProgress;
        bool restart;
    };
    const Row rows[] = {
        {State::stopped, true, 0, true},       {State::blank, false, 1000, false},
        {State::suspended, true, 1000, false}, {State::idle, true, 1000, false},
        {State::idle, false, 8, true},         {State::idle, false, 7.9, false},
        {State::active, true, 8, true},        {State::active, true, 7.9, false},
        {State::starting, false, 8, true},     {State::unknown, true, 8, true},
    };
    for (const auto& row : rows) {
        KGCaptureHealth health = KGCaptureHealth::startingAt(50);
        if (row.hadFrame) health.markFrame(50);
        health.state = row.state;
        EXPECT_EQ(health.shouldRestart(50 + row.sinceProgress, 8.0), row.restart)
            << rawValue(row.state) << " frame " << row.hadFrame << " after " << row.sinceProgress;
    }
    EXPECT_TRUE(KGCaptureHealth::canContainFrame(State::unknown));
    EXPECT_FALSE(KGCaptureHealth::canContainFrame(State::idle));
    EXPECT_EQ(fromRawValue<State>("suspended"), State::suspended);
    EXPECT_FALSE(fromRawValue<State>("Active"));
}
