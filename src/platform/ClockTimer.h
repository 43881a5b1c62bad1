#pragma once
#include "platform/Clock.h"

#include <functional>

namespace lumivane {

// The one place that asks a clock whether it keeps timers of its own. A wait of `delay` on the
// clock goes onto those timers where it has them (a test's clock, which fires `fire` on the
// thread that moves it), else onto the real timer: by default a single-shot timer of the main
// thread's event loop, or `realTimer`, the caller's own (a queue's deadline list, a QTimer it
// keeps). The handle cancels a wait kept on the clock's timers; a real timer is the caller's or
// the event loop's, and `fire` must find its owner gone by then on its own.
class ClockTimer {
public:
    using Fire = std::function<void()>;

    ClockTimer() = default;

    static ClockTimer start(Clock& clock, Nanos delay, Fire fire);
    static ClockTimer start(Clock& clock, Nanos delay, Fire fire, const std::function<void()>& realTimer);

    // Whether the wait went onto the clock's own timers (which fire once: a repeat is set again).
    bool onClockTimers() const { return timers_ != nullptr; }
    void cancel();

private:
    ClockTimer(ClockTimers* timers, ClockTimers::TimerId id) : timers_(timers), id_(id) {}

    ClockTimers* timers_ = nullptr;
    ClockTimers::TimerId id_ = 0;
};

} // namespace lumivane
