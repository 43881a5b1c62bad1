#include "platform/MainThread.h"
#include "platform/LoopInbox.h"
#include "platform/SerialQueue.h"
#include "platform/StoppableSleep.h"
#include "platform/sim/FakeClock.h"
#include "testing/EventLoop.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <string>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

using testkit::spinFor;
using testkit::spinUntil;

TEST(RunOnMain, HopsFromAQueueToTheMainThreadInOrder) {
    SerialQueue queue("qv.test.hop");
    std::vector<int> order;
    bool allOnMain = true;
    queue.async([&] {
        for (int i = 0; i < 5; ++i)
            runOnMain([&, i] {
                allOnMain = allOnMain && isMainThread();
                order.push_back(i);
            });
    });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

// Work that spins a nested event loop (a wait that lets the loop run) lets the rest of the queue
// run inside it, still in the order it was posted: a later post never overtakes an earlier one.
TEST(RunOnMain, WorkThatRunsANestedLoopKeepsTheOrderOfWhatWasPostedBeforeAndAfter) {
    LoopInbox inbox;
    std::string order;
    inbox.post([&] {
        order += 'A';
        inbox.post([&] { order += 'C'; });
        spinFor(50ms);
    });
    inbox.post([&] { order += 'B'; });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, "ABC");
}

// Work that posts itself again runs on a later turn, so the loop's other events still come.
TEST(RunOnMain, WorkThatPostsItselfAgainLetsTheLoopRun) {
    LoopInbox inbox;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        inbox.post(again);
    };
    inbox.post(again);
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    EXPECT_TRUE(spinUntil([&] { return timerFired; }));
    EXPECT_GT(runs, 0);
}

TEST(MainTimer, RepeatsOnAFakeClockUntilStopped) {
    FakeClock clock;
    MainTimer timer(clock);
    int fires = 0;
    timer.startRepeating(500ms, [&] {
        if (++fires == 3) timer.stop();
    });
    clock.advance(10s);
    EXPECT_EQ(fires, 3);
    EXPECT_FALSE(timer.isActive());
}

TEST(MainTimer, DestroyedTimerNeverFires) {
    FakeClock clock;
    int fires = 0;
    {
        MainTimer timer(clock);
        timer.startOnce(1s, [&] { fires++; });
    }
    clock.advance(2s);
    EXPECT_EQ(fires, 0);
}

TEST(MainTimer, FiresOnTheQtEventLoopWithTheSystemClock) {
    MainTimer timer;
    bool fired = false;
    timer.startOnce(10ms, [&] { fired = isMainThread(); });
    EXPECT_TRUE(spinUntil([&] { return fired; }));
}

namespace {
QCoro::Task<> sleepTwiceAndCheckEpoch(Clock& clock, Epoch& epoch, std::vector<std::string>& log) {
    auto token = epoch.current();
    co_await sleepOn(clock, 1s);
    log.push_back("first");
    co_await sleepOn(clock, 1s);
    if (!epoch.isCurrent(token)) {
        log.push_back("stale");
        co_return;
    }
    log.push_back("second");
}
} // namespace

TEST(ClockSleep, CoroutineSleepsOnTheFakeClockAndDropsStaleWorkByEpoch) {
    FakeClock clock;
    Epoch epoch;
    std::vector<std::string> log;
    auto task = sleepTwiceAndCheckEpoch(clock, epoch, log);
    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    epoch.advance();
    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "stale"}));
}

namespace {
QCoro::Task<> sleepBriefly(std::vector<std::string>& log) {
    co_await sleepOn(Clock::system(), 5ms);
    log.push_back(isMainThread() ? "main" : "elsewhere");
}
} // namespace

TEST(ClockSleep, CoroutineResumesOnTheMainThreadWithTheSystemClock) {
    std::vector<std::string> log;
    auto task = sleepBriefly(log);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(spinUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"main"}));
}

namespace {
QCoro::Task<> stoppableSleep(Clock& clock, std::chrono::nanoseconds delay, std::stop_token stop,
                             std::vector<std::string>& log) {
    co_await sleepOn(clock, delay, std::move(stop));
    log.push_back(isMainThread() ? "main" : "elsewhere");
}
} // namespace

TEST(StoppableClockSleep, EndsAtItsTimeOrAtAStopAndLeavesNoTimerBehind) {
    FakeClock clock;
    std::vector<std::string> log;
    auto timed = stoppableSleep(clock, 1s, {}, log);
    clock.advance(999ms);
    EXPECT_TRUE(log.empty());
    clock.advance(1ms);
    EXPECT_EQ(log.size(), 1u);

    std::stop_source stop;
    auto stopped = stoppableSleep(clock, 10s, stop.get_token(), log);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    std::thread([&] { stop.request_stop(); }).join(); // a stop from another thread
    ASSERT_TRUE(spinUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log[1], "main");
    EXPECT_EQ(clock.pendingTimers(), 0u); // its timer went with it
    clock.advance(20s);
    EXPECT_EQ(log.size(), 2u); // resumed once only

    auto alreadyStopped = stoppableSleep(clock, 10s, stop.get_token(), log);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(StoppableClockSleep, AStopBeforeTheSystemTimerEndsItAndTheLateTimerDoesNothing) {
    std::vector<std::string> log;
    std::stop_source stop;
    auto task = stoppableSleep(Clock::system(), 50ms, stop.get_token(), log);
    stop.request_stop();
    ASSERT_TRUE(spinUntil([&] { return !log.empty(); }));
    spinFor(std::chrono::milliseconds(300)); // past the timer's own time
    EXPECT_EQ(log, (std::vector<std::string>{"main"}));
}
