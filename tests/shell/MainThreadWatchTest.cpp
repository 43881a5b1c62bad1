#include "ShellTestKit.h"

#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "shell/QELMainThreadWatch.h"
#include "testing/EventLoop.h"
#include "testing/Eventually.h"

#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

using namespace std::chrono_literals;

// The watch's thresholds scaled down: ticks every 50 ms, a stall past 0.2 s of the clock, reported
// again every 1.0 s. The stalls are judged on a fake clock that only the test moves, so a loaded
// machine can neither make one up nor hide one.
const QELStallTimings kScaled{0.05, 0.2, 1.0};
const QELStallTimings kMenuScaled{0.1, 1.0, 2.0};

constexpr const char* kStalled = "[qel] main thread stalled ";
constexpr const char* kRunning = "[qel] main thread running again after ";
constexpr const char* kOutOfMode = "[qel] main run loop out of its default mode ";
constexpr const char* kBackInMode = "[qel] main run loop back in its default mode after ";

// Holds the main thread (it serves no event) while the clock runs on, 20 ms at a time, until the
// watch has said what the test waits for.
bool holdMainThreadUntil(FakeClock& clock, const std::function<bool()>& said) {
    return eventually([&] {
        clock.advance(20ms);
        return said();
    });
}

// The seconds a line ends with ("... 2.3 s").
double secondsOf(const std::string& line) {
    const auto end = line.rfind(" s");
    const auto start = line.rfind(' ', end - 1);
    return std::stod(line.substr(start + 1, end - start - 1));
}

} // namespace

TEST(MainThreadWatchTest, ABlockedMainThreadGivesTheStallAgainAndEndLines) {
    CapturedLog captured;
    MemoryUserDefaults defaults;
    FakeClock clock;
    QELMainThreadWatch watch(clock, kScaled);
    watch.start(defaults);
    // The first probes are posted and never served until the clock has seen the stall twice.
    ASSERT_TRUE(holdMainThreadUntil(clock, [&] { return captured.log->count(kStalled) == 2; }))
        << captured.log->dump();
    ASSERT_TRUE(spinUntil([&] { return captured.log->count(kRunning) == 1; })) << captured.log->dump();
    const auto stalls = captured.log->matching(kStalled);
    ASSERT_EQ(stalls.size(), 2u) << captured.log->dump(); // the first report and one again
    EXPECT_GE(secondsOf(stalls[0]), 0.2);
    EXPECT_GT(secondsOf(stalls[1]), secondsOf(stalls[0]) + 0.9);
    EXPECT_GE(secondsOf(captured.log->matching(kRunning)[0]), secondsOf(stalls[1])); // the whole wait
    // While the main-queue report was open the run loop was not judged.
    EXPECT_EQ(captured.log->count(kOutOfMode), 0u) << captured.log->dump();
    watch.stop();
}

TEST(MainThreadWatchTest, AMenuRunWithExecGivesTheRunLoopLinesOnly) {
    CapturedLog captured;
    MemoryUserDefaults defaults;
    FakeClock clock;
    QELMainThreadWatch watch(clock, kMenuScaled);
    watch.start(defaults);
    QMenu menu;
    menu.addAction("Item");
    // While the menu is open its loop serves queued calls and the clock runs on, until the watch
    // has seen the run loop held (or a test's worth of time has gone by).
    QTimer clockRuns;
    int steps = 0;
    QObject::connect(&clockRuns, &QTimer::timeout, &menu, [&] {
        clock.advance(50ms);
        if (captured.log->count(kOutOfMode) >= 1 || ++steps > 1000) menu.close();
    });
    QEventLoop outermost; // level 1, as the application's own loop
    QTimer::singleShot(0, &menu, [&] {
        clockRuns.start(20);
        menu.exec(QPoint(10, 10)); // a nested loop: queued calls still run
        clockRuns.stop();
        QTimer::singleShot(0, &outermost, [&] {
            spinUntil([&] { return captured.log->count(kBackInMode) == 1; });
            outermost.quit();
        });
    });
    outermost.exec();
    EXPECT_GE(captured.log->count(kOutOfMode), 1u) << captured.log->dump();
    EXPECT_EQ(captured.log->count(kBackInMode), 1u) << captured.log->dump();
    EXPECT_EQ(captured.log->count(kStalled), 0u) << captured.log->dump();
    EXPECT_EQ(captured.log->count(kRunning), 0u) << captured.log->dump();
    watch.stop();
}

TEST(MainThreadWatchTest, StopDuringAStallDropsTheLateAnswerAndAStartBeginsAfresh) {
    CapturedLog captured;
    MemoryUserDefaults defaults;
    FakeClock clock;
    QELMainThreadWatch watch(clock, kScaled);
    watch.start(defaults);
    ASSERT_TRUE(holdMainThreadUntil(clock, [&] { return captured.log->count(kStalled) >= 1; }))
        << captured.log->dump();
    watch.stop(); // reaches the watch before the probes' late answers
    spinFor(300ms);
    EXPECT_EQ(captured.log->count(kRunning), 0u) << captured.log->dump();

    // Much later: a probe kept from before the stop would be long overdue at once.
    clock.advance(5s);
    const size_t before = captured.log->count(kStalled);
    watch.start(defaults);
    spinFor(500ms); // a served main thread: fresh probes, no report
    EXPECT_EQ(captured.log->count(kStalled), before) << captured.log->dump();
    watch.stop();
}

TEST(MainThreadWatchTest, OnlyAStoredBoolFalseTurnsItOffAndItSaysSoOnce) {
    CapturedLog captured;
    FakeClock clock;
    const std::string off = "[qel] main thread watch is off (qel.mainThreadWatch)";
    {
        MemoryUserDefaults defaults;
        defaults.setBool(QELMainThreadWatch::kDefaultsKey, false);
        QELMainThreadWatch watch(clock, kScaled);
        watch.start(defaults);
        watch.start(defaults);
        const Nanos until = clock.uptime() + 1s;
        holdMainThreadUntil(clock, [&] { return clock.uptime() >= until; });
        spinFor(300ms);
        EXPECT_EQ(captured.log->count(off), 1u);
        EXPECT_EQ(captured.log->count(kStalled), 0u) << captured.log->dump();
    }
    // A text "false" is not a Bool: the watch runs. So does a true, started twice (one timer).
    for (bool asText : {true, false}) {
        MemoryUserDefaults defaults;
        if (asText)
            defaults.setString(QELMainThreadWatch::kDefaultsKey, "false");
        else
            defaults.setBool(QELMainThreadWatch::kDefaultsKey, true);
        const size_t before = captured.log->count(kStalled);
        QELMainThreadWatch watch(clock, kScaled);
        watch.start(defaults);
        watch.start(defaults);
        ASSERT_TRUE(holdMainThreadUntil(clock, [&] { return captured.log->count(kStalled) > before; }))
            << captured.log->dump();
        ASSERT_TRUE(spinUntil([&] { return captured.log->count(kRunning) >= 1; })) << captured.log->dump();
        // One timer: one first report of the one stall.
        EXPECT_EQ(captured.log->count(kStalled), before + 1) << captured.log->dump();
        watch.stop();
        spinFor(100ms);
        captured.log = std::make_shared<QelLines>();
        UnifiedLog::setShared(captured.log);
    }
    EXPECT_EQ(captured.log->count(off), 0u);
}
