#pragma once
#include "platform/Clock.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace lumivane {

// Lets a main-thread loop sleep for at most a given time and be woken early when something it
// may care about changed (receivers, sessions, links, a wake). A poke carries nothing: the woken
// loop looks at the state again. Main thread only.
class QELWakeSignal final {
public:
    explicit QELWakeSignal(Clock& clock = Clock::system());
    ~QELWakeSignal();
    QELWakeSignal(const QELWakeSignal&) = delete;
    QELWakeSignal& operator=(const QELWakeSignal&) = delete;

    // Waits begun from now on keep the time of `clock`.
    void setClock(Clock& clock) { state_->clock = &clock; }

    // The uptime in seconds of the signal's clock.
    double uptime() const { return state_->clock->uptimeSeconds(); }

    // Wakes every wait in progress with true; waits begun afterwards are not woken by it.
    void poke();

    // True on a poke, false at the time limit or once `cancel` asks to stop (the stand-in for
    // cancelling the waiting task). A limit that is not above 0, or a stop already asked for,
    // returns false at once. Limits beyond about 24 days are cut to that.
    QCoro::Task<bool> wait(double seconds, std::stop_token cancel = {});

    size_t waitingCount() const;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool* result;
    };
    struct State {
        Clock* clock;
        std::map<uint64_t, Waiter> waiters;
        uint64_t nextId = 1;
        void resume(uint64_t id, bool value);
    };
    class WaitAwaiter;

    std::shared_ptr<State> state_;
};

} // namespace lumivane
