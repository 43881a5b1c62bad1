#include "session/KGCaptureStreamRetirement.h"

#include "support/QELLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace lumivane {

// Shared with the stopping threads, so that one left running past a bound never touches freed
// memory.
struct KGCaptureStreamRetirement::State {
    struct Stopper {
        std::thread thread;
        bool done = false;
        // kEndingBound after its retirement: no wait goes on for it past this.
        std::chrono::steady_clock::time_point givenUpAt;
        bool toldGivenUp = false;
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
    // on standard error, and its thread is let go. Its entry stays in the state the thread shares,
    // which it still writes when its stop returns.
    const size_t left = wait(kEndingBound).left;
    if (left == 0) return;
    std::fprintf(stderr, "Lumivane: %zu capture stream(s) still stopping at exit\n", left);
    std::lock_guard lock(state_->mutex);
    for (auto& stopper : state_->stoppers)
        stopper.thread.detach();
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
    stopper.givenUpAt = std::chrono::steady_clock::now() + kEndingBound;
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
    const Waited waited = wait(bound);
    const auto ms = [](auto duration) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
    };
    if (waited.givenUp > 0)
        KGLog::connection().log("capture: " + std::to_string(waited.givenUp) +
                                " capture stream(s) still stopping " + ms(kEndingBound) +
                                " ms after their stop began; not waited for again");
    if (waited.cut > 0)
        KGLog::connection().log("capture: " + std::to_string(waited.cut) +
                                " capture stream(s) still stopping after " + ms(bound) + " ms");
    return waited.left == 0;
}

KGCaptureStreamRetirement::Waited KGCaptureStreamRetirement::wait(std::chrono::nanoseconds bound) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(state_->mutex);
    const auto until = Clock::now() + bound;
    // A stop is waited for until kEndingBound after it began, not for a bound per wait: the display's
    // end, the application's and the static objects' would each wait that long again for one that
    // never returns.
    for (;;) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> latest;
        for (const auto& stopper : state_->stoppers)
            if (!stopper.done && stopper.givenUpAt > now)
                latest = latest ? std::max(*latest, stopper.givenUpAt) : stopper.givenUpAt;
        if (!latest || now >= until) break;
        state_->changed.wait_until(lock, std::min(*latest, until));
    }
    state_->reapLocked();
    Waited waited;
    const auto now = Clock::now();
    for (auto& stopper : state_->stoppers) {
        if (stopper.givenUpAt > now) {
            ++waited.cut;
        } else if (!stopper.toldGivenUp) {
            stopper.toldGivenUp = true;
            ++waited.givenUp;
        }
    }
    waited.left = state_->stoppers.size();
    return waited;
}

size_t KGCaptureStreamRetirement::stopping() const {
    std::lock_guard lock(state_->mutex);
    size_t count = 0;
    for (const auto& stopper : state_->stoppers)
        if (!stopper.done) ++count;
    return count;
}

} // namespace lumivane
