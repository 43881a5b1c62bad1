#pragma once
#include "platform/Clock.h"

#include <functional>
#include <map>
#include <mutex>

namespace lumivane {

// A clock that moves only when a test advances it. Timers scheduled on it fire during
// advance(), in deadline order (ties in scheduling order), on the advancing thread, with the
// clock reading their deadline.
class FakeClock final : public Clock, public ClockTimers {
public:
    explicit FakeClock(Nanos start = std::chrono::seconds(1000));

    Nanos uptime() const override;
    Nanos continuous() const override;
    std::chrono::system_clock::time_point wall() const override;
    ClockTimers* ownTimers() override { return this; }

    TimerId schedule(Nanos delay, std::function<void()> fire) override;
    void cancel(TimerId id) override;
    size_t pendingTimers() const;

    // Moves the clock `by` on, firing the timers due by then.
    void advance(Nanos by);
    // Time passing while the machine sleeps: continuous time moves, uptime does not.
    void sleepFor(Nanos by);
    void setWall(std::chrono::system_clock::time_point wall);

private:
    struct Key {
        Nanos deadline;
        TimerId id;
        bool operator<(const Key& o) const {
            return deadline != o.deadline ? deadline < o.deadline : id < o.id;
        }
    };
    mutable std::mutex mutex_;
    Nanos uptime_;
    Nanos sleptTotal_{0};
    std::chrono::system_clock::time_point wall_;
    TimerId nextId_ = 1;
    std::map<Key, std::function<void()>> timers_;
};

} // namespace lumivane
