#include "session/KGRunLoopTurn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace lumivane {

void runMainLoopFor(Clock& clock, Nanos duration) {
    if (ClockTimers* timers = clock.ownTimers()) {
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
        timers->advance(duration);
        return;
    }
    if (!QCoreApplication::instance()) return;
    QEventLoop loop;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace lumivane
