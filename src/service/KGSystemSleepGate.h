#pragma once
#include <memory>
#include <optional>

namespace lumivane {

class PowerEvents;

// Whether the machine announced that it is going to sleep: no connection is started in the
// seconds between the announcement and the sleep. A refused sleep counts for 120 s only. Main
// thread only; times are uptime seconds of the automation's clock.
class KGSystemSleepGate {
public:
    static constexpr double kLimitSeconds = 120.0;

    // Observes the power events (PowerEvents::shared() when none) once per process.
    static void install(std::shared_ptr<PowerEvents> events);
    static bool isSleeping();

    static std::optional<double> sleepingSince();
    static void clearSleepingSince();
    // The handlers of the power events, on the main thread.
    static void willSleep();
    static void didWake();

    static void resetForTesting();
};

} // namespace lumivane
