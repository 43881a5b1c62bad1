#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace lumivane {

namespace {
// The application that runOnMain posts to, watched so that no work is posted to it once it has
// begun to go away: ~QCoreApplication runs the post routines first (markEnding), and the
// object's destroyed signal comes last (forget). Both take the same lock as runOnMain, so a
// post either happens before the application's end begins or not at all.
struct AppWatch {
    std::mutex lock;
    QCoreApplication* app = nullptr;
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
    std::lock_guard guard(watch.lock);
    watch.app = nullptr;
    watch.ending = false;
}

// The caller holds watch.lock. The first post to a new application starts watching it.
QCoreApplication* watchedApplication(AppWatch& watch) {
    if (!watch.app) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return nullptr;
        watch.app = app;
        watch.ending = false;
        qAddPostRoutine(&markEnding);
        QObject::connect(app, &QObject::destroyed, [] { forget(); });
    }
    return watch.ending ? nullptr : watch.app;
}

// Qt's queue is invisible to the thread sanitizer: tell it that the posting thread hands the
// work over to the main thread.
std::function<void()> handedOver(std::function<void()> fn) {
#if defined(__SANITIZE_THREAD__)
    auto task = std::make_shared<std::function<void()>>(std::move(fn));
    __tsan_release(task.get());
    return [task] {
        __tsan_acquire(task.get());
        (*task)();
    };
#else
    return fn;
#endif
}
} // namespace

void runOnMain(std::function<void()> fn) {
    auto& watch = appWatch();
    std::lock_guard guard(watch.lock);
    QCoreApplication* app = watchedApplication(watch);
    if (!app) {
        // Late callbacks while the program ends are expected; say so once, not per callback.
        if (!watch.droppedReported)
            std::fprintf(stderr, "Lumivane: work for the main thread dropped: the application has ended\n");
        watch.droppedReported = true;
        return;
    }
    QMetaObject::invokeMethod(app, handedOver(std::move(fn)), Qt::QueuedConnection);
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
    if (FakeClock* fake = clock_.asFake()) {
        std::weak_ptr<MainTimer*> alive = alive_;
        fakeId_ = fake->schedule(interval_, [alive] {
            if (auto self = alive.lock()) (*self)->fired();
        });
        return;
    }
    if (!qtimer_) {
        qtimer_ = std::make_unique<QTimer>();
        qtimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(qtimer_.get(), &QTimer::timeout, [this] { fired(); });
    }
    qtimer_->setSingleShot(!repeating_);
    qtimer_->start(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(interval_).count()));
}

void MainTimer::fired() {
    if (!active_) return;
    fakeId_ = 0;
    if (!repeating_)
        active_ = false;
    else if (clock_.asFake())
        arm();
    auto fire = fire_; // the callback may restart or stop this timer
    fire();
}

void MainTimer::stop() {
    active_ = false;
    if (qtimer_) qtimer_->stop();
    if (fakeId_ != 0) {
        if (FakeClock* fake = clock_.asFake()) fake->cancel(fakeId_);
        fakeId_ = 0;
    }
}

void ClockSleep::await_suspend(std::coroutine_handle<> handle) const {
    if (FakeClock* fake = clock.asFake()) {
        fake->schedule(delay, [handle] { handle.resume(); });
        return;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, QCoreApplication::instance(),
                       [handle] { handle.resume(); });
}

} // namespace lumivane
