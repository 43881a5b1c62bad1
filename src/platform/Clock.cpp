#include "platform/Clock.h"

#include <ctime>

namespace lumivane {

namespace {
Nanos readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanos(ts.tv_nsec);
}
} // namespace

Clock& Clock::system() {
    // Never destroyed: queue threads that finish after exit() begins may still read it.
    static SystemClock* clock = new SystemClock;
    return *clock;
}

Nanos SystemClock::uptime() const {
    return readClock(CLOCK_MONOTONIC);
}
Nanos SystemClock::continuous() const {
    return readClock(CLOCK_BOOTTIME);
}
std::chrono::system_clock::time_point SystemClock::wall() const {
    return std::chrono::system_clock::now();
}

} // namespace lumivane
