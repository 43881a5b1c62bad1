#include "ShellTestKit.h"

#include "platform/Clock.h"
#include "platform/UserDefaultsStores.h"
#include "shell/QELMainThreadWatch.h"
#include "testing/EventLoop.h"

#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// The watch's thresholds scaled down tenfold: a stall past 0.2 s, reported again every 1.0 s.
const QELStallTimings kScaled{0.05, 0.2, 1.0};
// For the menu, whose opening itself may hold a loaded machine's main thread for a moment.
const QELStallTimings kMenuScaled{0.1, 1.0, 2.0};

constexpr const char* kStalled = "[qel] main thread stalled ";
constexpr const char* kRunning = "[qel] main thread running again after ";
constexpr const char* kOutOfMode = "[qel] main run loop out of its default mode ";
constexpr const char* kBackInMode = "[qel] main run loop back in its default mode after ";

void block(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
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
    QELMainThreadWatch watch(Clock::system(), kScaled);
    watch.start(defaults);
    // Let a probe be posted and answered once, so the block starts with a fresh one pending.
    spinFor(std::chrono::milliseconds(200));
    block(std::chrono::milliseconds(2600));
    ASSERT_TRUE(spinUntil([&] { return captured.log->count(kRunning) == 1; })) << captured.log->dump();
    const auto stalls = captured.log->matching(kStalled);
    ASSERT_GE(stalls.size(), 2u) << captured.log->dump(); // the first report and at least one again
    EXPECT_GE(secondsOf(stalls[0]), 0.2);
    EXPECT_GT(secondsOf(stalls[1]), secondsOf(stalls[0]) + 0.9);
    EXPECT_GE(secondsOf(captured.log->matching(kRunning)[0]), 2.5); // the whole wait
    // While the main-queue report was open the run loop was not judged.
    EXPECT_EQ(captured.log->count(kOutOfMode), 0u) << captured.log->dump();
    watch.stop();
}

TEST(MainThreadWatchTest, AMenuRunWithExecGivesTheRunLoopLinesOnly) {
    CapturedLog captured;
    MemoryUserDefaults defaults;
    QELMainThreadWatch watch(Clock::system(), kMenuScaled);
    watch.start(defaults);
    QMenu menu;
    menu.addAction("Item");
    QEventLoop outermost; // level 1, as the application's own loop
    QTimer::singleShot(100, &menu, [&] {
        QTimer::singleShot(3000, &menu, [&] { menu.close(); });
        menu.exec(QPoint(10, 10)); // a nested loop: queued calls still run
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
    QELMainThreadWatch watch(Clock::system(), kScaled);
    watch.start(defaults);
    spinFor(std::chrono::milliseconds(200));
    block(std::chrono::milliseconds(600));
    watch.stop(); // reaches the watch before the probes' late answers
    spinFor(std::chrono::milliseconds(300));
    ASSERT_GE(captured.log->count(kStalled), 1u) << captured.log->dump();
    EXPECT_EQ(captured.log->count(kRunning), 0u) << captured.log->dump();

    const size_t before = captured.log->count(kStalled);
    watch.start(defaults);
    spinFor(std::chrono::milliseconds(500)); // a served main thread: fresh probes, no report
    EXPECT_EQ(captured.log->count(kStalled), before) << captured.log->dump();
    watch.stop();
}

TEST(MainThreadWatchTest, OnlyAStoredBoolFalseTurnsItOffAndItSaysSoOnce) {
    CapturedLog captured;
    const std::string off = "[qel] main thread watch is off (qel.mainThreadWatch)";
    {
        MemoryUserDefaults defaults;
        defaults.setBool(QELMainThreadWatch::kDefaultsKey, false);
        QELMainThreadWatch watch(Clock::system(), kScaled);
        watch.start(defaults);
        watch.start(defaults);
        spinFor(std::chrono::milliseconds(200));
        block(std::chrono::milliseconds(500));
        spinFor(std::chrono::milliseconds(300));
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
        QELMainThreadWatch watch(Clock::system(), kScaled);
        watch.start(defaults);
        watch.start(defaults);
        spinFor(std::chrono::milliseconds(200));
        block(std::chrono::milliseconds(500));
        ASSERT_TRUE(spinUntil([&] { return captured.log->count(kRunning) >= 1; })) << captured.log->dump();
        // One timer: one first report of the one stall.
        EXPECT_EQ(captured.log->count(kStalled), before + 1) << captured.log->dump();
        watch.stop();
        spinFor(std::chrono::milliseconds(100));
        captured.log = std::make_shared<QelLines>();
        UnifiedLog::setShared(captured.log);
    }
    EXPECT_EQ(captured.log->count(off), 0u);
}
