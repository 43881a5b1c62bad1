#pragma once
#include "input/KGInputRelayPort.h"
#include "input/QELOwnDesktopKeys.h"
#include "platform/Clock.h"
#include "platform/InputFeed.h"

#include <set>

namespace lumivane {

// The relay's decisions for one stream of physical events, apart from where the events come
// from: which record each event becomes, the stop and switch hot keys, the own-desktop keys,
// edge switching, and the safety rules around them: nothing is relayed while this computer's
// session is locked, and every button, key and modifier relayed as down is released before the
// relay stops, passes control to another receiver or the session locks, so no receiver keeps
// anything held; a target never gets an up it was not sent down. Main thread only.
class KGInputRelayCore {
public:
    static constexpr double kEdgeMargin = 2.0;
    static constexpr double kEdgeSwitchInterval = 0.45;

    explicit KGInputRelayCore(Clock& clock = Clock::system()) : clock_(clock) {}

    // Takes the handlers; own-desktop keys withheld before are forgotten, since a key-up lost while
    // stopped would otherwise swallow the next plain F2.
    void arm(KGInputRelayPort::Handlers handlers);
    // Releases everything relayed as down, then drops the handlers.
    void disarm();
    bool armed() const { return armed_; }

    // Handles one event; true when a local event is to be swallowed.
    bool feed(const InputFeedEvent& event);

    // This computer's session is locked (or its screensaver runs): nothing is relayed meanwhile.
    void setLocked(bool locked);
    bool locked() const { return locked_; }

    const QELOwnDesktopKeys& ownDesktopKeys() const { return ownDesktopKeys_; }
    const std::set<uint16_t>& relayedModifiers() const { return relayedModifiers_; }
    const std::set<uint16_t>& relayedKeys() const { return relayedKeys_; }
    const std::set<uint32_t>& relayedButtons() const { return relayedButtons_; }

private:
    // Whether the event is withheld from this program (the hot keys, own-desktop keys, arrows).
    bool handle(const InputFeedEvent& event);
    bool feedKey(const InputFeedEvent& event);
    void feedButton(const InputFeedEvent& event);
    bool feedMotion(const InputFeedEvent& event);
    bool switchFromHotKey(uint16_t keyCode, uint64_t flags);
    bool switchOnEdge(const InputFeedEvent& event);
    void switchTarget(int direction);
    // Buttons first, then keys, then modifiers: a drag ends before its modifiers lift.
    void releaseAll();
    // An up that arrives while locked: relayed only for what this target still holds.
    void releaseHeld(const InputFeedEvent& event);
    void relayKeyUp(uint16_t keyCode);
    void relayButton(bool down, uint32_t button);
    void relay(KGMonitorInputEvent record);
    bool relayToSlave() const { return handlers_.gestureMode == KGInputGestureMode::relayToSlave; }

    Clock& clock_;
    KGInputRelayPort::Handlers handlers_;
    bool armed_ = false;
    bool locked_ = false;
    QELOwnDesktopKeys ownDesktopKeys_;
    // What the current target was sent down and not yet up.
    std::set<uint16_t> relayedModifiers_;
    std::set<uint16_t> relayedKeys_;
    std::set<uint32_t> relayedButtons_;
    std::optional<bool> capsLocked_;
    double lastEdgeSwitchTime_ = 0;
};

} // namespace lumivane
