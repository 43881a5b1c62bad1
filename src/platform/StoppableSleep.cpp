#include "platform/StoppableSleep.h"

#include "platform/MainThread.h"

#include <utility>

namespace lumivane {

StoppableClockSleep::StoppableClockSleep(Clock& clock, Nanos delay, std::stop_token stop)
    : clock_(clock), delay_(delay), stop_(std::move(stop)) {}

StoppableClockSleep::StoppableClockSleep(StoppableClockSleep&& other) noexcept
    : clock_(other.clock_), delay_(other.delay_), stop_(std::move(other.stop_)),
      pending_(std::move(other.pending_)), onClock_(std::exchange(other.onClock_, {})),
      stopWatch_(std::move(other.stopWatch_)) {}

StoppableClockSleep::~StoppableClockSleep() {
    await_resume(); // a coroutine destroyed while it sleeps leaves nothing behind to resume it
}

void StoppableClockSleep::await_suspend(std::coroutine_handle<> handle) {
    pending_ = std::make_shared<Pending>(Pending{handle});
    std::weak_ptr<Pending> weak = pending_;
    auto finish = [weak] {
        auto pending = weak.lock();
        if (!pending || pending->resumed) return;
        pending->resumed = true;
        pending->handle.resume();
    };
    // A real timer that fires after a stop finds the sleep over (its state gone) and does nothing.
    onClock_ = ClockTimer::start(clock_, delay_, finish);
    // The stop may come from any thread; the resume happens on the main thread.
    if (stop_.stop_possible())
        stopWatch_ = std::make_unique<std::stop_callback<std::function<void()>>>(
            stop_, std::function<void()>([finish] { runOnMain(finish); }));
}

void StoppableClockSleep::await_resume() {
    stopWatch_.reset();
    onClock_.cancel();
    pending_.reset();
}

} // namespace lumivane
