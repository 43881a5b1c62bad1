#include "service/KGSystemSleepGate.h"

#include "platform/MainThread.h"
#include "platform/PowerEvents.h"
#include "service/KGBridgeRedial.h"
#include "service/KGSenderAutomation.h"

namespace lumivane {

namespace {
using Level = KGSenderAutomation::AutomationLogLevel;
} // namespace

KGSystemSleepGate::KGSystemSleepGate(KGSenderAutomation& automation) : automation_(automation) {}

KGSystemSleepGate::~KGSystemSleepGate() {
    if (events_) events_->removeObserver(token_);
}

void KGSystemSleepGate::install(std::shared_ptr<PowerEvents> events) {
    if (events_) return;
    events_ = events ? std::move(events) : PowerEvents::shared();
    if (!events_) return;
    // Power signals arrive on their own thread; the gate lives on the main thread.
    std::weak_ptr<KGSystemSleepGate*> alive = alive_;
    const auto onMain = [alive](void (KGSystemSleepGate::*handler)()) {
        runOnMain([alive, handler] {
            if (auto gate = alive.lock()) ((*gate)->*handler)();
        });
    };
    token_ = events_->addObserver([onMain](PowerEvents::Event event) {
        switch (event) {
        case PowerEvents::Event::willSleep:
            onMain(&KGSystemSleepGate::willSleep);
            break;
        case PowerEvents::Event::didWake:
        case PowerEvents::Event::screensDidWake:
            onMain(&KGSystemSleepGate::didWake);
            break;
        default:
            break;
        }
    });
}

void KGSystemSleepGate::willSleep() {
    sleepingSince_ = automation_.uptime();
    KGSenderAutomation::NSLog("[automation] the system is going to sleep; no reconnects until it wakes",
                              Level::notice);
}

void KGSystemSleepGate::didWake() {
    automation_.bridgeRedial().noteTrigger("wake");
    if (!sleepingSince_) return;
    sleepingSince_.reset();
    KGSenderAutomation::NSLog("[automation] the system is awake; reconnects allowed", Level::notice);
}

bool KGSystemSleepGate::isSleeping() {
    if (!sleepingSince_) return false;
    if (automation_.uptime() - *sleepingSince_ < kLimitSeconds) return true;
    KGSenderAutomation::NSLog("[automation] still awake 120 s after willSleep; the sleep was refused",
                              Level::notice);
    sleepingSince_.reset();
    return false;
}

} // namespace lumivane
