#pragma once
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace lumivane {

// Work handed to the thread whose Qt event loop this object lives on, run there in the order it
// was posted, also when a piece of work runs a nested event loop (the rest starts inside it, in
// order). The work waits in a queue of our own, under a lock, and one posted event asks that
// thread to run what has gathered, a piece at a time: the thread sanitizer sees the lock, so it
// sees the hand-over (Qt is not built with the sanitizer, and a hand-over through Qt's own queue
// looks to it like no hand-over at all, hiding nothing and reporting everything around it). The
// project's hops between threads go this way, the main thread's (runOnMain) too; Qt's own queued
// signals across threads (its D-Bus replies, a QThread's end) do not.
//
// Moved to its thread before the first post. post() is safe from any thread while the object
// lives; work not yet run when it is deleted is dropped.
class LoopInbox : public QObject {
public:
    LoopInbox() = default;
    ~LoopInbox() override;

    void post(std::function<void()> work);

protected:
    bool event(QEvent* e) override;

private:
    // The first piece waiting, empty when none; asks for the next event while more wait.
    std::function<void()> takeNext();

    std::mutex lock_;
    std::deque<std::function<void()>> work_;
    bool drainPosted_ = false;
};

} // namespace lumivane
