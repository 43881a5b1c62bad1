#pragma once
#include "link/KGMonitorRecords.h"
#include "support/KGStreamSettings.h"

#include <functional>

namespace lumivane {

// What the service needs of the input relay that forwards this computer's keyboard, mouse and
// scroll events to the receiver it controls: arm it for one target with its handlers (holding
// the activity "Lumivane Input Dockstation active" and installing the keyboard, mouse and scroll
// monitors, in this order), or stop it (monitors removed, activity ended, handlers dropped).
class KGInputRelayPort {
public:
    struct Handlers {
        std::function<void(const KGMonitorInputEvent&)> handler;
        std::function<void(int direction)> switchHandler;
        std::function<void()> deactivateHandler;
        KGInputGestureMode gestureMode = KGInputGestureMode::native;
    };

    virtual ~KGInputRelayPort() = default;
    virtual void arm(Handlers handlers) = 0;
    virtual void stop() = 0;
};

// A relay that only keeps what it was given: the stand-alone answer and what tests inspect.
class KGIdleInputRelay final : public KGInputRelayPort {
public:
    void arm(Handlers handlers) override {
        handlers_ = std::move(handlers);
        armed_ = true;
        ++armCount_;
    }
    void stop() override {
        handlers_ = {};
        armed_ = false;
    }
    bool armed() const { return armed_; }
    int armCount() const { return armCount_; }
    const Handlers& handlers() const { return handlers_; }

private:
    Handlers handlers_;
    bool armed_ = false;
    int armCount_ = 0;
};

} // namespace lumivane
