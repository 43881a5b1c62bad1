#include "session/KGCaptureStreamRetirement.h"

#include "support/QELLog.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

namespace lumivane {

// Shared with the stopping threads, so that one left running past a bound never touches freed
// memory.
struct KGCaptureStreamRetirement::State {
    struct Stopper {
        std::thread thread;
        bool done = false;
    };
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::list<Stopper> stoppers;

    // Joins the threads that have finished; called with the lock held.
    void reapLocked() {
        for (auto it = stoppers.begin(); it != stoppers.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            it->thread.join(); // it has returned from its work: this does not block
            it = stoppers.erase(it);
        }
    }
};

namespace {
void drainSharedAtApplicationEnd() {
    KGCaptureStreamRetirement::shared().drain(KGCaptureStreamRetirement::kEndingBound);
}
} // namespace

KGCaptureStreamRetirement::KGCaptureStreamRetirement() : state_(std::make_shared<State>()) {}

KGCaptureStreamRetirement::~KGCaptureStreamRetirement() {
    // The log may already be gone with the other static objects: a stop past the bound is told
    // on standard error, and its thread is let go with the state it shares.
    size_t left = 0;
    if (wait(kEndingBound, left)) return;
    std::fprintf(stderr, "Lumivane: %zu capture stream(s) still stopping at exit\n", left);
    std::lock_guard lock(state_->mutex);
    for (auto& stopper : state_->stoppers)
        stopper.thread.detach();
    state_->stoppers.clear();
}

KGCaptureStreamRetirement& KGCaptureStreamRetirement::shared() {
    // Destroyed with the static objects: it is made on first use, after the ones a stop needs,
    // so it goes (and waits for its streams) before them.
    static KGCaptureStreamRetirement retirement;
    static const bool drainedAtEnd = [] {
        qAddPostRoutine(&drainSharedAtApplicationEnd);
        return true;
    }();
    (void)drainedAtEnd;
    return retirement;
}

void KGCaptureStreamRetirement::retire(std::unique_ptr<ScreenCaptureStream> stream,
                                       std::shared_ptr<void> keepAlive) {
    if (!stream) return;
    auto state = state_;
    std::lock_guard lock(state->mutex);
    state->reapLocked();
    auto& stopper = state->stoppers.emplace_back();
    stopper.thread = std::thread(
        [state, &stopper, stream = std::move(stream), keepAlive = std::move(keepAlive)]() mutable {
            stream->stop();
            stream.reset();
            keepAlive.reset();
            std::lock_guard finished(state->mutex);
            stopper.done = true; // list nodes stay put: only the lock holder who sees `done` erases it
            state->changed.notify_all();
        });
}

bool KGCaptureStreamRetirement::drain(std::chrono::nanoseconds bound) {
    size_t left = 0;
    if (wait(bound, left)) return true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(bound).count();
    KGLog::connection().log("capture: " + std::to_string(left) + " capture stream(s) still stopping after " +
                            std::to_string(ms) + " ms");
    return false;
}

bool KGCaptureStreamRetirement::wait(std::chrono::nanoseconds bound, size_t& left) {
    std::unique_lock lock(state_->mutex);
    const bool stopped = state_->changed.wait_for(lock, bound, [&] {
        for (const auto& stopper : state_->stoppers)
            if (!stopper.done) return false;
        return true;
    });
    state_->reapLocked();
    left = state_->stoppers.size();
    return stopped;
}

size_t KGCaptureStreamRetirement::stopping() const {
    std::lock_guard lock(state_->mutex);
    size_t count = 0;
    for (const auto& stopper : state_->stoppers)
        if (!stopper.done) ++count;
    return count;
}

} // namespace lumivane
