#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace lumivane {

using Nanos = std::chrono::nanoseconds;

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

    // Fake clocks drive their own timers; the system clock leaves timing to the caller.
    virtual class FakeClock* asFake() { return nullptr; }

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    Nanos uptime() const override;
    Nanos continuous() const override;
    std::chrono::system_clock::time_point wall() const override;
};

// A clock that moves only when a test advances it. Timers scheduled on it fire during
// advance(), in deadline order (ties in scheduling order), on the advancing thread, with the
// clock reading their deadline.
class FakeClock final : public Clock {
public:
    using TimerId = uint64_t;

    explicit FakeClock(Nanos start = std::chrono::seconds(1000));

    Nanos uptime() const override;
    Nanos continuous() const override;
    std::chrono::system_clock::time_point wall() const override;
    FakeClock* asFake() override { return this; }

    TimerId schedule(Nanos delay, std::function<void()> fire);
    void cancel(TimerId id);
    size_t pendingTimers() const;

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
