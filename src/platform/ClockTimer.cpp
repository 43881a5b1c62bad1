#include "platform/ClockTimer.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace lumivane {

ClockTimer ClockTimer::start(Clock& clock, Nanos delay, Fire fire) {
    return start(clock, delay, fire, [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
        QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, QCoreApplication::instance(), fire);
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
