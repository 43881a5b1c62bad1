#include "platform/sim/FakeClock.h"
#include "shell/QELStallTracker.h"

#include <gtest/gtest.h>

using namespace lumivane;
using Kind = QELStallTracker::Kind;
using Report = QELStallTracker::Report;
using Subject = QELStallTracker::Subject;

// A probe posted at t = 0 and left unanswered, judged on each tick of the fake clock.
TEST(StallTrackerTest, ReportsPastTwoSecondsThenEveryTenWhileTheProbeWaits) {
    FakeClock clock;
    const double posted = clock.uptimeSeconds();
    QELStallTracker tracker;
    std::vector<std::pair<double, Report>> reports;
    for (int tick = 1; tick <= 50; ++tick) { // 25 s of 0.5 s ticks
        clock.advance(std::chrono::milliseconds(500));
        const double now = clock.uptimeSeconds();
        if (auto report = tracker.check(now, posted)) reports.push_back({now - posted, *report});
    }
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].second, (Report{Kind::stalled, 2.5}));
    EXPECT_EQ(reports[1].second, (Report{Kind::stalledAgain, 12.5}));
    EXPECT_EQ(reports[2].second, (Report{Kind::stalledAgain, 22.5}));
}

TEST(StallTrackerTest, EdgesOfTheThresholds) {
    const struct {
        std::optional<double> reportedAt;
        double now;
        std::optional<double> pendingSince;
        std::optional<Report> report;
    } cases[] = {
        {{}, 100.0, {}, {}},                                     // nothing pending
        {{}, 102.0, 100.0, {}},                                  // exactly 2.0 s is not a stall
        {{}, 102.1, 100.0, Report{Kind::stalled, 2.1}},          // just past it is
        {102.5, 112.4, 100.0, {}},                               // 9.9 s since the last report
        {102.5, 112.5, 100.0, Report{Kind::stalledAgain, 12.5}}, // exactly 10.0 s since: again
    };
    for (const auto& c : cases) {
        QELStallTracker tracker{c.reportedAt};
        const auto report = tracker.check(c.now, c.pendingSince);
        ASSERT_EQ(report.has_value(), c.report.has_value()) << c.now;
        if (!report) {
            EXPECT_EQ(tracker.reportedAt, c.reportedAt);
            continue;
        }
        EXPECT_EQ(report->kind, c.report->kind);
        EXPECT_NEAR(report->seconds, c.report->seconds, 1e-9);
        EXPECT_EQ(tracker.reportedAt, c.now);
    }
}

TEST(StallTrackerTest, LinesOfBothSubjects) {
    EXPECT_EQ(QELStallTracker::line({Kind::stalled, 2.46}, Subject::mainQueue),
              "[qel] main thread stalled 2.5 s");
    EXPECT_EQ(QELStallTracker::line({Kind::stalledAgain, 12.5}, Subject::mainQueue),
              "[qel] main thread stalled 12.5 s");
    EXPECT_EQ(QELStallTracker::line({Kind::ended, 25.04}, Subject::mainQueue),
              "[qel] main thread running again after 25.0 s");
    EXPECT_EQ(QELStallTracker::line({Kind::stalled, 3.0}, Subject::defaultMode),
              "[qel] main run loop out of its default mode 3.0 s (menu, modal or resize)");
    EXPECT_EQ(QELStallTracker::line({Kind::ended, 4.25}, Subject::defaultMode),
              "[qel] main run loop back in its default mode after 4.2 s");
}
