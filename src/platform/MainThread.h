#pragma once
#include "platform/Clock.h"
#include "platform/ClockTimer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>

namespace lumivane {

// The main thread runs the Qt event loop; all state of the service, sessions, model and views
// lives there. runOnMain is the one way to hop to it from another thread. Safe from any thread
// at any time: once the application has begun to go away (or before it exists) the work is
// dropped, never posted to a dying object.
void runOnMain(std::function<void()> fn);
bool isMainThread();

// Runs `work` on the main thread's next turn, after the event being handled now; dropped if
// `owner` is gone by then. Main thread only.
void runOnNextTurn(QObject* owner, std::function<void()> work);
// The same, once however often it is asked before then, so a burst of change signals refreshes
// once: `pending` is the owner's own flag, set until the work runs.
void runOnNextTurn(QObject* owner, bool& pending, std::function<void()> work);

// A main-thread timer that follows the given clock: a QTimer where time passes by itself, the
// clock's own timers where it keeps a time of its own (a test's, fired on the thread that moves it).
class MainTimer {
public:
    explicit MainTimer(Clock& clock = Clock::system()) : clock_(clock) {}
    ~MainTimer() { stop(); }
    MainTimer(const MainTimer&) = delete;
    MainTimer& operator=(const MainTimer&) = delete;

    void startOnce(Nanos delay, std::function<void()> fire) { start(delay, false, std::move(fire)); }
    void startRepeating(Nanos interval, std::function<void()> fire) {
        start(interval, true, std::move(fire));
    }
    void stop();
    bool isActive() const { return active_; }

private:
    void start(Nanos delay, bool repeating, std::function<void()> fire);
    void arm();
    void fired();

    Clock& clock_;
    Nanos interval_{0};
    bool repeating_ = false;
    bool active_ = false;
    std::function<void()> fire_;
    std::unique_ptr<QTimer> qtimer_;
    ClockTimer onClock_;
    std::shared_ptr<MainTimer*> alive_ = std::make_shared<MainTimer*>(this);
};

// `co_await sleepOn(clock, d)` inside a main-thread coroutine (QCoro::Task): resumes on the main
// thread after d of the clock's uptime. Stale work after the sleep is dropped by the caller's
// own epoch check, not by cancelling the sleep.
struct ClockSleep {
    Clock& clock;
    Nanos delay;
    bool await_ready() const noexcept { return delay <= Nanos(0); }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
inline ClockSleep sleepOn(Clock& clock, Nanos delay) {
    return ClockSleep{clock, delay};
}

// A generation counter for dropping stale asynchronous work: take a token before awaiting,
// act afterwards only if it is still current.
class Epoch {
public:
    using Token = uint64_t;
    Token current() const { return value_; }
    Token advance() { return ++value_; }
    bool isCurrent(Token token) const { return token == value_; }

private:
    Token value_ = 0;
};

} // namespace lumivane
