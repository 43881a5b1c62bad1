#pragma once
#include "platform/Clock.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace lumivane {

// A named serial queue on a thread of its own: the dispatch queues of the engine (connection,
// pipeline, audio, heartbeat...). Work runs one item at a time in submission order; delayed
// work runs at its deadline on the queue's clock. Destroying the queue runs what was already
// submitted for immediate execution and drops pending delayed work.
class SerialQueue {
public:
    using Task = std::function<void()>;

    explicit SerialQueue(std::string label, Clock& clock = Clock::system());
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    Clock& clock() const { return clock_; }

    void async(Task task);
    // Runs the task on the queue and waits for it. Called from the queue itself, it runs inline
    // instead of deadlocking.
    void sync(const Task& task);
    void asyncAfter(Nanos delay, Task task);
    bool isCurrent() const;

    class Timer;
    // A repeating timer on this queue: first fire after `interval`, then every `interval` on a
    // fixed grid (a late fire does not shift the following ones). `leeway` is how late a fire may
    // be without counting as late; it is kept for callers that report it.
    std::shared_ptr<Timer> makeTimer(Nanos interval, Nanos leeway, Task fire);

    struct State;

private:
    std::string label_;
    Clock& clock_;
    std::shared_ptr<State> state_;
    std::future<void> exitedFuture_;
};

class SerialQueue::Timer : public std::enable_shared_from_this<SerialQueue::Timer> {
public:
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    Nanos interval() const { return interval_; }
    Nanos leeway() const { return leeway_; }

private:
    friend class SerialQueue;
    Timer(std::weak_ptr<SerialQueue::State> queue, Clock& clock, Nanos interval, Nanos leeway, Task fire);
    void armNext();

    std::weak_ptr<SerialQueue::State> queue_;
    Clock& clock_;
    Nanos interval_;
    Nanos leeway_;
    Task fire_;
    Nanos nextDeadline_{0};
    std::atomic<bool> cancelled_{false};
};

} // namespace lumivane
