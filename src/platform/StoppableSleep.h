#pragma once
#include "platform/Clock.h"
#include "platform/ClockTimer.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <stop_token>

namespace lumivane {

// `co_await sleepOn(clock, d, stop)` inside a main-thread coroutine: resumes on the main thread
// after d of the clock's uptime, or earlier once a stop is asked for (from any thread). A stop
// already asked for, or a delay that is not positive, does not suspend at all.
class StoppableClockSleep {
public:
    StoppableClockSleep(Clock& clock, Nanos delay, std::stop_token stop);
    ~StoppableClockSleep();
    // Movable before it is awaited (coroutine frames take awaitables by value).
    StoppableClockSleep(StoppableClockSleep&& other) noexcept;
    StoppableClockSleep& operator=(StoppableClockSleep&&) = delete;

    bool await_ready() const noexcept { return delay_ <= Nanos(0) || stop_.stop_requested(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    // Shared with the timer and the stop callback; whichever comes first resumes, once.
    struct Pending {
        std::coroutine_handle<> handle;
        bool resumed = false;
    };
    Clock& clock_;
    Nanos delay_;
    std::stop_token stop_;
    std::shared_ptr<Pending> pending_;
    ClockTimer onClock_;
    std::unique_ptr<std::stop_callback<std::function<void()>>> stopWatch_;
};

inline StoppableClockSleep sleepOn(Clock& clock, Nanos delay, std::stop_token stop) {
    return StoppableClockSleep(clock, delay, std::move(stop));
}

} // namespace lumivane
