#pragma once
#include "input/KGInputRelayCore.h"
#include "input/KGInputRelayPort.h"
#include "platform/InputFeed.h"
#include "platform/PowerAssertions.h"
#include "platform/PowerEvents.h"

#include <memory>

namespace lumivane {

// Carries this computer's keyboard, mouse and scroll wheel to the receiver it controls while a
// session's input role is senderMaster. The service arms it (start) and stops it; while it runs it
// holds the activity "Lumivane Input Dockstation active", which keeps the machine and its display
// awake. The events come from a feed (on X11: this program's own windows through an application
// event filter, everything else through raw XInput2 events) and are decided by the relay core.
// Main thread only.
class KGInputRelayController final : public KGInputRelayPort {
public:
    static constexpr const char* kActivityReason = "Lumivane Input Dockstation active";

    struct Parts {
        std::unique_ptr<InputFeed> feed;             // none: the installed backend's
        std::shared_ptr<PowerAssertions> assertions; // none: the shared one
        std::shared_ptr<PowerEvents> powerEvents;    // none: the shared one
        Clock* clock = nullptr;                      // none: the system clock
    };

    KGInputRelayController() : KGInputRelayController(Parts{}) {}
    explicit KGInputRelayController(Parts parts);
    ~KGInputRelayController() override;
    KGInputRelayController(const KGInputRelayController&) = delete;
    KGInputRelayController& operator=(const KGInputRelayController&) = delete;

    // Stops, takes the handlers, begins the activity and starts the feed.
    void start(KGInputGestureMode gestureMode, std::function<void(const KGMonitorInputEvent&)> handler,
               std::function<void(int)> switchHandler, std::function<void()> deactivateHandler);
    // KGInputRelayPort: arm is start. stop releases every button, key and modifier relayed as
    // down, stops the feed, ends the activity and drops the handlers; harmless when stopped.
    void arm(Handlers handlers) override;
    void stop() override;

    bool running() const { return state_->core.armed(); }
    const KGInputRelayCore& core() const { return state_->core; }

private:
    struct State {
        explicit State(Clock& clock) : core(clock) {}
        KGInputRelayCore core;
        bool screenLocked = false;
        bool screensaverActive = false;
    };

    std::unique_ptr<InputFeed> feed_;
    std::shared_ptr<PowerAssertions> assertions_;
    std::shared_ptr<PowerEvents> powerEvents_;
    std::shared_ptr<State> state_;
    int powerObserver_ = 0;
    PowerAssertions::Token activity_ = 0;
};

} // namespace lumivane
