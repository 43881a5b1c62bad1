#include "input/KGInputRelayController.h"

#include "platform/MainThread.h"

namespace lumivane {

KGInputRelayController::KGInputRelayController(Parts parts)
    : feed_(parts.feed ? std::move(parts.feed) : InputFeed::make()),
      assertions_(parts.assertions ? parts.assertions : PowerAssertions::shared()),
      powerEvents_(parts.powerEvents ? parts.powerEvents : PowerEvents::shared()),
      state_(std::make_shared<State>(parts.clock ? *parts.clock : Clock::system())) {
    // Watched while stopped too: a relay started on a locked session must stay silent.
    std::weak_ptr<State> weak = state_;
    powerObserver_ = powerEvents_->addObserver([weak](PowerEvents::Event event) {
        runOnMain([weak, event] {
            auto state = weak.lock();
            if (!state) return;
            switch (event) {
            case PowerEvents::Event::screenLocked:
                state->screenLocked = true;
                break;
            case PowerEvents::Event::screenUnlocked:
                state->screenLocked = false;
                break;
            case PowerEvents::Event::screensaverStarted:
                state->screensaverActive = true;
                break;
            case PowerEvents::Event::screensaverStopped:
                state->screensaverActive = false;
                break;
            default:
                return;
            }
            state->core.setLocked(state->screenLocked || state->screensaverActive);
        });
    });
}

KGInputRelayController::~KGInputRelayController() {
    powerEvents_->removeObserver(powerObserver_);
    stop();
}

void KGInputRelayController::start(KGInputGestureMode gestureMode,
                                   std::function<void(const KGMonitorInputEvent&)> handler,
                                   std::function<void(int)> switchHandler,
                                   std::function<void()> deactivateHandler) {
    Handlers handlers;
    handlers.gestureMode = gestureMode;
    handlers.handler = std::move(handler);
    handlers.switchHandler = std::move(switchHandler);
    handlers.deactivateHandler = std::move(deactivateHandler);
    arm(std::move(handlers));
}

void KGInputRelayController::arm(Handlers handlers) {
    stop();
    state_->core.arm(std::move(handlers));
    activity_ = assertions_->beginActivity(kActivityReason, true);
    std::weak_ptr<State> weak = state_;
    feed_->start([weak](const InputFeedEvent& event) {
        auto state = weak.lock();
        return state && state->core.feed(event);
    });
}

void KGInputRelayController::stop() {
    state_->core.disarm();
    feed_->stop();
    if (activity_ != 0) assertions_->endActivity(std::exchange(activity_, 0));
}

} // namespace lumivane
