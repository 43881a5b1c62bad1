#include "platform/ClockTimer.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace lumivane {

ClockTimer ClockTimer::start(Clock& clock, Nanos delay, Fire fire) {
    return start(clock, delay, fire, [&] {
        const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
        auto arm = [ms, fire] {
            QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), fire);
        };
        // Another thread's wait is armed on the main thread, handed over as every hop is.
        if (isMainThread())
            arm();
        else
            runOnMain(std::move(arm));
    });
}

ClockTimer ClockTimer::start(Clock& clock, Nanos delay, Fire fire, const std::function<void()>& realTimer) {
    if (ClockTimers* timers = clock.ownTimers())
        return ClockTimer(timers, timers->schedule(delay, std::move(fire)));
    realTimer();
    return {};
}

void ClockTimer::cancel() {
    if (timers_) timers_->cancel(id_);
    timers_ = nullptr;
    id_ = 0;
}

} // namespace lumivane
