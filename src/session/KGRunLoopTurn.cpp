#include "session/KGRunLoopTurn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace lumivane {

void runMainLoopFor(Clock& clock, Nanos duration) {
    if (FakeClock* fake = clock.asFake()) {
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
        fake->advance(duration);
        return;
    }
    if (!QCoreApplication::instance()) return;
    QEventLoop loop;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace lumivane
