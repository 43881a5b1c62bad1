#include "platform/SerialQueue.h"

#include "platform/ClockTimer.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace lumivane {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> ready;
    std::multimap<Nanos, Task> delayed; // by uptime deadline; a clock whose time passes by itself
    bool stopping = false;
    std::thread::id threadId;
    std::promise<void> exited;
    Clock* clock = nullptr;

    void push(Task task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            ready.push_back(std::move(task));
        }
        wake.notify_one();
    }

    // On a clock with timers of its own the task is pushed as the clock reaches the deadline;
    // else it waits in `delayed`, for the worker's own timed wait.
    void pushAt(Nanos deadline, Task task) {
        auto held = std::make_shared<Task>(std::move(task));
        std::weak_ptr<State> weak = selfWeak;
        ClockTimer::start(
            *clock, deadline - clock->uptime(),
            [weak, held] {
                if (auto self = weak.lock()) self->push(std::move(*held));
            },
            [this, deadline, held] {
                {
                    std::lock_guard lock(mutex);
                    if (stopping) return;
                    delayed.emplace(deadline, std::move(*held));
                }
                wake.notify_one();
            });
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopping && ready.empty()) return; // delayed work was dropped by the destructor
            // Move due delayed work to the ready list, in deadline order. The clock is read only
            // when there is delayed work: a stopping queue has dropped it, and a queue on a clock
            // with timers of its own never holds any (the clock fires it), so a test's clock may
            // go first.
            const Nanos now = delayed.empty() ? Nanos(0) : clock->uptime();
            while (!delayed.empty() && delayed.begin()->first <= now) {
                ready.push_back(std::move(delayed.begin()->second));
                delayed.erase(delayed.begin());
            }
            if (!ready.empty()) {
                Task task = std::move(ready.front());
                ready.pop_front();
                lock.unlock();
                task();
                task = nullptr; // release captures off the lock
                lock.lock();
                continue;
            }
            if (delayed.empty()) {
                wake.wait(lock);
            } else {
                wake.wait_for(lock, delayed.begin()->first - now);
            }
        }
    }

    std::weak_ptr<State> selfWeak;
};

SerialQueue::SerialQueue(std::string label, Clock& clock)
    : label_(std::move(label)), clock_(clock), state_(std::make_shared<State>()) {
    state_->clock = &clock_;
    state_->selfWeak = state_;
    exitedFuture_ = state_->exited.get_future();
    std::promise<std::thread::id> started;
    auto startedId = started.get_future();
    std::thread worker([state = state_, name = label_, &started] {
        // Thread names are limited to 15 bytes; keep the most specific end of the label.
        std::string shortName = name.size() > 15 ? name.substr(name.size() - 15) : name;
        pthread_setname_np(pthread_self(), shortName.c_str());
        started.set_value(std::this_thread::get_id());
        state->run();
        state->exited.set_value();
    });
    state_->threadId = startedId.get();
    worker.detach();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->delayed.clear();
    }
    state_->wake.notify_one();
    // Wait until the worker has drained immediate work and left its loop; a queue destroyed
    // from one of its own tasks lets the worker finish on its own.
    if (!isCurrent()) exitedFuture_.wait();
}

void SerialQueue::async(Task task) {
    state_->push(std::move(task));
}

void SerialQueue::sync(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    state_->push([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void SerialQueue::asyncAfter(Nanos delay, Task task) {
    state_->pushAt(clock_.uptime() + std::max(delay, Nanos(0)), std::move(task));
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == state_->threadId;
}

std::shared_ptr<SerialQueue::Timer> SerialQueue::makeTimer(Nanos interval, Nanos leeway, Task fire) {
    std::shared_ptr<Timer> timer(new Timer(state_, clock_, interval, leeway, std::move(fire)));
    timer->nextDeadline_ = clock_.uptime();
    timer->armNext();
    return timer;
}

SerialQueue::Timer::Timer(std::weak_ptr<SerialQueue::State> queue, Clock& clock, Nanos interval, Nanos leeway,
                          Task fire)
    : queue_(std::move(queue)), clock_(clock), interval_(std::max(interval, Nanos(1'000'000))),
      leeway_(leeway), fire_(std::move(fire)) {}

void SerialQueue::Timer::armNext() {
    auto queue = queue_.lock();
    if (!queue || cancelled_) return;
    nextDeadline_ += interval_;
    const Nanos now = clock_.uptime();
    while (nextDeadline_ < now)
        nextDeadline_ += interval_; // skip fires missed entirely
    std::weak_ptr<Timer> weak = shared_from_this();
    queue->pushAt(nextDeadline_, [weak] {
        auto self = weak.lock();
        if (!self || self->cancelled_) return;
        self->fire_();
        self->armNext();
    });
}

} // namespace lumivane
