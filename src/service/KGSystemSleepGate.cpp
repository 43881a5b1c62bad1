#include "service/KGSystemSleepGate.h"

#include "platform/MainThread.h"
#include "platform/PowerEvents.h"
#include "service/KGBridgeRedial.h"
#include "service/KGSenderAutomation.h"
#include "service/QELWakeSignal.h"

#include <memory>

namespace lumivane {

namespace {
using Level = KGSenderAutomation::AutomationLogLevel;

struct GateState {
    std::optional<double> sleepingSince;
    std::shared_ptr<PowerEvents> events;
    int token = 0;
};

GateState& gate() {
    static GateState* state = new GateState(); // lives as long as the process
    return *state;
}
} // namespace

void KGSystemSleepGate::install(std::shared_ptr<PowerEvents> events) {
    auto& state = gate();
    if (state.events) return;
    state.events = std::move(events);
    if (!state.events) state.events = PowerEvents::shared();
    if (!state.events) return;
    // Power signals arrive on their own thread; the gate lives on the main thread.
    state.token = state.events->addObserver([](PowerEvents::Event event) {
        switch (event) {
        case PowerEvents::Event::willSleep:
            runOnMain([] { willSleep(); });
            break;
        case PowerEvents::Event::didWake:
        case PowerEvents::Event::screensDidWake:
            runOnMain([] { didWake(); });
            break;
        default:
            break;
        }
    });
}

void KGSystemSleepGate::willSleep() {
    gate().sleepingSince = QELWakeSignal::automation().uptime();
    KGSenderAutomation::NSLog("[automation] the system is going to sleep; no reconnects until it wakes",
                              Level::notice);
}

void KGSystemSleepGate::didWake() {
    KGBridgeRedial::noteTrigger("wake");
    auto& state = gate();
    if (!state.sleepingSince) return;
    state.sleepingSince.reset();
    KGSenderAutomation::NSLog("[automation] the system is awake; reconnects allowed", Level::notice);
}

bool KGSystemSleepGate::isSleeping() {
    auto& state = gate();
    if (!state.sleepingSince) return false;
    if (QELWakeSignal::automation().uptime() - *state.sleepingSince < kLimitSeconds) return true;
    KGSenderAutomation::NSLog("[automation] still awake 120 s after willSleep; the sleep was refused",
                              Level::notice);
    state.sleepingSince.reset();
    return false;
}

std::optional<double> KGSystemSleepGate::sleepingSince() {
    return gate().sleepingSince;
}

void KGSystemSleepGate::clearSleepingSince() {
    gate().sleepingSince.reset();
}

void KGSystemSleepGate::resetForTesting() {
    auto& state = gate();
    if (state.events) state.events->removeObserver(state.token);
    state = {};
}

} // namespace lumivane
