// Sleep, wake, screen lock and screensaver watch.
#include "session/KGDisplaySenderSession.h"

#include "platform/PowerEvents.h"

namespace lumivane {

void KGDisplaySenderSession::registerWakeObservers() {
    QPointer<KGDisplaySenderSession> weak(this);
    wakeObservers_.push_back(powerEvents_->addObserver([weak](PowerEvents::Event event) {
        // Only the event crosses threads; the session is looked at on the main thread.
        runOnMain([weak, event] {
            if (auto* self = weak.data()) self->powerEvent(static_cast<int>(event));
        });
    }));
}

void KGDisplaySenderSession::powerEvent(int raw) {
    using Event = PowerEvents::Event;
    const auto event = static_cast<Event>(raw);
    const double now = uptime();
    auto wake = [&] {
        if (!capture_.qelDisplaysAsleep) return;
        capture_.qelDisplaysAsleep = false;
        capture_.qelWokeAt = now;
        capture_.qelDirectRetriedAfterWake = false;
        capture_.qelFirstFrameWaitsAsleep = 0;
    };
    switch (event) {
    case Event::willSleep:
    case Event::screensDidSleep:
    case Event::screenLocked:
    case Event::screensaverStarted: {
        capture_.qelScreensAsleepAt = now;
        // A lock or a screensaver leaves the displays on.
        const bool displaysSleep = event == Event::willSleep || event == Event::screensDidSleep;
        if (displaysSleep && !capture_.qelDisplaysAsleep) {
            capture_.qelDisplaysAsleep = true;
            capture_.qelSleepStartedAt = now;
            capture_.qelWokeAt.reset();
        }
        break;
    }
    case Event::didWake:
        wake();
        break;
    case Event::screensDidWake:
    case Event::screenUnlocked:
    case Event::screensaverStopped:
        if (event == Event::screensDidWake) wake();
        captureHooks_->screensWoke(*this);
        break;
    }
}

} // namespace lumivane
