#include "platform/sim/FakeClock.h"

#include <algorithm>

namespace lumivane {

FakeClock::FakeClock(Nanos start)
    : uptime_(start), wall_(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000))) {}

Nanos FakeClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

Nanos FakeClock::continuous() const {
    std::lock_guard lock(mutex_);
    return uptime_ + sleptTotal_;
}

std::chrono::system_clock::time_point FakeClock::wall() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

FakeClock::TimerId FakeClock::schedule(Nanos delay, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    TimerId id = nextId_++;
    timers_.emplace(Key{uptime_ + std::max(delay, Nanos(0)), id}, std::move(fire));
    return id;
}

void FakeClock::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.id == id) {
            timers_.erase(it);
            return;
        }
    }
}

size_t FakeClock::pendingTimers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

void FakeClock::advance(Nanos by) {
    std::unique_lock lock(mutex_);
    const Nanos target = uptime_ + by;
    // Timers may schedule further timers; those due before the target fire in the same call.
    while (!timers_.empty() && timers_.begin()->first.deadline <= target) {
        auto node = timers_.extract(timers_.begin());
        wall_ += node.key().deadline - uptime_;
        uptime_ = node.key().deadline;
        lock.unlock();
        node.mapped()();
        lock.lock();
    }
    wall_ += target - uptime_;
    uptime_ = target;
}

void FakeClock::sleepFor(Nanos by) {
    std::lock_guard lock(mutex_);
    sleptTotal_ += by;
    wall_ += by;
}

void FakeClock::setWall(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

} // namespace lumivane
