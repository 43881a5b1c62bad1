#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace lumivane {

void runOnMain(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "Lumivane: runOnMain called without an application; work dropped\n");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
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
    qtimer_->start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(interval_).count()));
}

void MainTimer::fired() {
    if (!active_) return;
    fakeId_ = 0;
    if (!repeating_) active_ = false;
    else if (clock_.asFake()) arm();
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
