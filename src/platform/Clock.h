#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace lumivane {

using Nanos = std::chrono::nanoseconds;

// The timers of a clock that keeps a time of its own, one that moves only when told: they fire as
// it moves, on the thread that moves it, with the clock reading their deadline. Whoever moves it
// owns it (a test); the program only sets and cancels timers on it.
class ClockTimers {
public:
    using TimerId = uint64_t;

    virtual TimerId schedule(Nanos delay, std::function<void()> fire) = 0;
    virtual void cancel(TimerId id) = 0;

protected:
    ~ClockTimers() = default;
};

// The one source of time. uptime() stops while the machine sleeps (the "system uptime" of
// session time stamps); continuous() keeps counting through sleep; wall() is calendar time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Nanos uptime() const = 0;
    virtual Nanos continuous() const = 0;
    virtual std::chrono::system_clock::time_point wall() const = 0;

    double uptimeSeconds() const { return std::chrono::duration<double>(uptime()).count(); }
    uint64_t uptimeMillis() const {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(uptime()).count());
    }

    // Its own timers, where the clock keeps a time of its own; none where time passes by itself
    // (the system clock). Asked in one place, ClockTimer (platform/ClockTimer.h), which puts a wait
    // on them or on a real timer.
    virtual ClockTimers* ownTimers() { return nullptr; }

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    Nanos uptime() const override;
    Nanos continuous() const override;
    std::chrono::system_clock::time_point wall() const override;
};

} // namespace lumivane
