#include "service/QELWakeSignal.h"

#include "platform/ClockTimer.h"
#include "platform/MainThread.h"

#include <cmath>

namespace lumivane {

namespace {
// QTimer counts milliseconds in an int.
constexpr double kLongestWaitSeconds = 2147483.0;
} // namespace

void QELWakeSignal::State::resume(uint64_t id, bool value) {
    auto found = waiters.find(id);
    if (found == waiters.end()) return;
    Waiter waiter = found->second;
    waiters.erase(found);
    *waiter.result = value;
    waiter.handle.resume();
}

class QELWakeSignal::WaitAwaiter {
public:
    WaitAwaiter(std::shared_ptr<State> state, Nanos limit, std::stop_token cancel)
        : state_(std::move(state)), limit_(limit), cancel_(std::move(cancel)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        uint64_t id = state_->nextId++;
        state_->waiters.emplace(id, Waiter{handle, &result_});
        std::weak_ptr<State> weak = state_;
        auto expire = [weak, id] {
            if (auto state = weak.lock()) state->resume(id, false);
        };
        ClockTimer::start(*state_->clock, limit_, expire);
        // A stop may be asked for from any thread; the table is touched on the main thread only.
        if (cancel_.stop_possible())
            stopWatch_ = std::make_unique<StopWatch>(cancel_, [expire] { runOnMain(expire); });
    }

    bool await_resume() {
        stopWatch_.reset();
        return result_;
    }

private:
    std::shared_ptr<State> state_;
    Nanos limit_;
    std::stop_token cancel_;
    bool result_ = false;
    using StopWatch = std::stop_callback<std::function<void()>>;
    std::unique_ptr<StopWatch> stopWatch_;
};

QELWakeSignal::QELWakeSignal(Clock& clock) : state_(std::make_shared<State>(State{&clock, {}, 1})) {}

QELWakeSignal::~QELWakeSignal() = default;

void QELWakeSignal::poke() {
    auto taken = std::move(state_->waiters);
    state_->waiters.clear();
    for (auto& [id, waiter] : taken) {
        *waiter.result = true;
        waiter.handle.resume();
    }
}

QCoro::Task<bool> QELWakeSignal::wait(double seconds, std::stop_token cancel) {
    if (!(seconds > 0) || cancel.stop_requested()) co_return false;
    double limited = std::min(seconds, kLongestWaitSeconds);
    auto limit = Nanos(static_cast<int64_t>(limited * 1e9));
    co_return co_await WaitAwaiter(state_, limit, std::move(cancel));
}

size_t QELWakeSignal::waitingCount() const {
    return state_->waiters.size();
}

} // namespace lumivane
