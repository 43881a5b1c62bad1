#include "platform/MainThread.h"

#include "platform/LoopInbox.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace lumivane {

namespace {
// The application that runOnMain posts to, watched so that no work is posted to it once it has
// begun to go away: ~QCoreApplication runs the post routines first (markEnding), and the
// object's destroyed signal comes last (forget). Both take the same lock as runOnMain, so a
// post either happens before the application's end begins or not at all. The work waits in the
// inbox, which the sanitizer sees hand it over.
struct AppWatch {
    std::mutex lock;
    QCoreApplication* app = nullptr;
    LoopInbox* inbox = nullptr;
    bool ending = false;
    bool droppedReported = false;
};

AppWatch& appWatch() {
    static auto* watch = new AppWatch; // never destroyed: threads may post during static destruction
    return *watch;
}

void markEnding() {
    auto& watch = appWatch();
    std::lock_guard guard(watch.lock);
    watch.ending = true;
}

void forget() {
    auto& watch = appWatch();
    LoopInbox* inbox = nullptr;
    {
        std::lock_guard guard(watch.lock);
        watch.app = nullptr;
        watch.ending = false;
        std::swap(inbox, watch.inbox);
    }
    delete inbox; // the work it still holds goes after the lock is released
}

// Every application is watched from its constructor, on the main thread, before any other thread
// can post to it: connecting to it from another thread could race with its destruction and
// leave a connection behind on an object already past its cleanup.
void watchNewApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    auto& watch = appWatch();
    std::lock_guard guard(watch.lock);
    watch.app = app;
    watch.ending = false;
    watch.inbox = new LoopInbox;
    qAddPostRoutine(&markEnding);
    QObject::connect(app, &QObject::destroyed, [] { forget(); });
}
Q_COREAPP_STARTUP_FUNCTION(watchNewApplication)
} // namespace

void runOnMain(std::function<void()> fn) {
    auto& watch = appWatch();
    std::lock_guard guard(watch.lock);
    if (!watch.app || watch.ending) {
        // Late callbacks while the program ends are expected; say so once, not per callback.
        if (!watch.droppedReported)
            std::fprintf(stderr, "Lumivane: work for the main thread dropped: the application has ended\n");
        watch.droppedReported = true;
        return; // fn goes after the lock is released
    }
    watch.inbox->post(std::move(fn));
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainTimer::start(Nanos delay, bool repeating, std::function<void()> fire) {
    stop();
    interval_ = std::max(delay, Nanos(0));
    repeating_ = repeating;
    fire_ = std::move(fire);
    active_ = true;
    arm();
}

void MainTimer::arm() {
    std::weak_ptr<MainTimer*> alive = alive_;
    onClock_ = ClockTimer::start(
        clock_, interval_,
        [alive] {
            if (auto self = alive.lock()) (*self)->fired();
        },
        [this] {
            if (!qtimer_) {
                qtimer_ = std::make_unique<QTimer>();
                qtimer_->setTimerType(Qt::PreciseTimer);
                QObject::connect(qtimer_.get(), &QTimer::timeout, [this] { fired(); });
            }
            qtimer_->setSingleShot(!repeating_);
            qtimer_->start(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(interval_).count()));
        });
}

void MainTimer::fired() {
    if (!active_) return;
    // The clock's timers fire once, so a repeat is set again; a QTimer repeats by itself.
    const bool setAgain = onClock_.onClockTimers();
    onClock_ = {};
    if (!repeating_)
        active_ = false;
    else if (setAgain)
        arm();
    auto fire = fire_; // the callback may restart or stop this timer
    fire();
}

void MainTimer::stop() {
    active_ = false;
    if (qtimer_) qtimer_->stop();
    onClock_.cancel();
}

void ClockSleep::await_suspend(std::coroutine_handle<> handle) const {
    ClockTimer::start(clock, delay, [handle] { handle.resume(); });
}

void runOnNextTurn(QObject* owner, std::function<void()> work) {
    QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
}

void runOnNextTurn(QObject* owner, bool& pending, std::function<void()> work) {
    if (pending) return;
    pending = true;
    runOnNextTurn(owner, [&pending, work = std::move(work)] {
        pending = false;
        work();
    });
}

} // namespace lumivane
