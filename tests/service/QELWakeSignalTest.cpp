#include "service/QELWakeSignal.h"
#include "platform/sim/FakeClock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    std::optional<bool> woken;
    Nanos at{0};
};

QCoro::Task<> waitFor(QELWakeSignal& signal, Clock& clock, double seconds, Outcome& out,
                      std::stop_token cancel = {}) {
    out.woken = co_await signal.wait(seconds, std::move(cancel));
    out.at = clock.uptime();
}

// Lets queued main-thread work (the hop of a stop request) run.
void drainMainQueue() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(QELWakeSignal, LimitsNotAboveZeroAndStoppedCallersReturnFalseAtOnce) {
    FakeClock clock;
    QELWakeSignal signal(clock);
    std::stop_source stopped;
    stopped.request_stop();
    for (double limit : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        Outcome out;
        auto task = waitFor(signal, clock, limit, out);
        EXPECT_EQ(out.woken, false) << limit;
    }
    Outcome out;
    auto task = waitFor(signal, clock, 5, out, stopped.get_token());
    EXPECT_EQ(out.woken, false);
    EXPECT_EQ(signal.waitingCount(), 0u);
}

TEST(QELWakeSignal, PokeWakesEveryCurrentWaitButNotLaterOnes) {
    FakeClock clock;
    QELWakeSignal signal(clock);
    Outcome a, b, c, later;
    auto ta = waitFor(signal, clock, 2, a);
    auto tb = waitFor(signal, clock, 2, b);
    auto tc = waitFor(signal, clock, 2, c);
    clock.advance(500ms);
    signal.poke();
    auto tl = waitFor(signal, clock, 2, later);
    for (auto* out : {&a, &b, &c}) {
        EXPECT_EQ(out->woken, true);
        EXPECT_EQ(out->at, 1000s + 500ms);
    }
    EXPECT_FALSE(later.woken);
    clock.advance(1500ms); // the first waits' time-outs find nothing to do
    EXPECT_FALSE(later.woken);
    clock.advance(500ms);
    EXPECT_EQ(later.woken, false);
    EXPECT_EQ(later.at, 1000s + 2500ms);
    EXPECT_EQ(signal.waitingCount(), 0u);
}

TEST(QELWakeSignal, StopRequestEndsTheWaitAndALaterPokeLeavesItAlone) {
    FakeClock clock;
    QELWakeSignal signal(clock);
    std::stop_source source;
    Outcome out;
    auto task = waitFor(signal, clock, 5, out, source.get_token());
    clock.advance(1s);
    source.request_stop();
    drainMainQueue();
    EXPECT_EQ(out.woken, false);
    EXPECT_EQ(out.at, 1001s);
    signal.poke();
    clock.advance(10s);
    EXPECT_EQ(out.woken, false);
}

TEST(QELWakeSignal, WaitsOnTheSystemClockTimeOut) {
    QELWakeSignal signal;
    Outcome out;
    auto task = waitFor(signal, Clock::system(), 0.02, out);
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!out.woken && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(out.woken, false);
}
