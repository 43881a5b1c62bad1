#include "platform/sim/FakeClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumivane;
using namespace std::chrono_literals;

TEST(FakeClock, FiresTimersInDeadlineOrderThenSchedulingOrder) {
    FakeClock clock;
    std::vector<std::string> fired;
    clock.schedule(300ms, [&] { fired.push_back("c"); });
    clock.schedule(100ms, [&] { fired.push_back("a"); });
    clock.schedule(300ms, [&] { fired.push_back("d"); });
    auto cancelled = clock.schedule(200ms, [&] { fired.push_back("never"); });
    clock.schedule(100ms, [&] { fired.push_back("b"); });
    clock.cancel(cancelled);

    clock.advance(250ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
    clock.advance(50ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FakeClock, TimerSeesItsOwnDeadlineAndMayScheduleAnotherWithinTheSameAdvance) {
    FakeClock clock(0s);
    std::vector<Nanos> seen;
    clock.schedule(1s, [&] {
        seen.push_back(clock.uptime());
        clock.schedule(1s, [&] { seen.push_back(clock.uptime()); });
    });
    clock.advance(5s);
    EXPECT_EQ(seen, (std::vector<Nanos>{1s, 2s}));
    EXPECT_EQ(clock.uptime(), 5s);
}

TEST(FakeClock, SleepMovesContinuousTimeButNotUptime) {
    FakeClock clock(10s);
    clock.sleepFor(60s);
    EXPECT_EQ(clock.uptime(), 10s);
    EXPECT_EQ(clock.continuous(), 70s);
}

TEST(SystemClock, ClocksMoveForwardAndContinuousTimeIsNeverBehindUptime) {
    Clock& clock = Clock::system();
    Nanos a = clock.uptime();
    Nanos b = clock.uptime();
    EXPECT_LE(a, b);
    Nanos up = clock.uptime();
    Nanos continuous = clock.continuous(); // read after: boot time never lags monotonic time
    EXPECT_LE(up, continuous);
    EXPECT_GT(clock.uptimeMillis(), 0u);
}
