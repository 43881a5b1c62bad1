#include "input/KGInputRelayCore.h"

#include <cmath>

namespace lumivane {

namespace {
constexpr uint16_t kK = 40, kCapsLock = 57, kLeftArrow = 123, kRightArrow = 124;

bool isModifierKeyCode(uint16_t keyCode) {
    return keyCode >= 54 && keyCode <= 63;
}

// Halves away from zero: -2.5 gives -3, 0.49 gives 0.
int64_t roundedHalfAway(double value) {
    return std::llround(value);
}

KGMonitorInputEvent keyRecord(bool down, uint16_t keyCode) {
    KGMonitorInputEvent record;
    record.kind = down ? "keyDown" : "keyUp";
    record.keyCode = keyCode;
    return record;
}
} // namespace

void KGInputRelayCore::arm(KGInputRelayPort::Handlers handlers) {
    handlers_ = std::move(handlers);
    armed_ = true;
    ownDesktopKeys_.held.clear();
    relayedModifiers_.clear();
    relayedKeys_.clear();
    relayedButtons_.clear();
}

void KGInputRelayCore::disarm() {
    releaseAll();
    handlers_ = {};
    armed_ = false;
}

void KGInputRelayCore::setLocked(bool locked) {
    if (locked && !locked_) releaseAll();
    locked_ = locked;
}

void KGInputRelayCore::relay(KGMonitorInputEvent record) {
    if (handlers_.handler) handlers_.handler(record);
}

void KGInputRelayCore::releaseAll() {
    for (uint32_t button : std::set<uint32_t>(relayedButtons_))
        relayButton(false, button);
    for (uint16_t keyCode : std::set<uint16_t>(relayedKeys_))
        relayKeyUp(keyCode);
    for (uint16_t keyCode : std::set<uint16_t>(relayedModifiers_))
        relayKeyUp(keyCode);
}

void KGInputRelayCore::relayKeyUp(uint16_t keyCode) {
    const bool held = relayedKeys_.erase(keyCode) + relayedModifiers_.erase(keyCode) > 0;
    if (held) relay(keyRecord(false, keyCode));
}

void KGInputRelayCore::releaseHeld(const InputFeedEvent& event) {
    if (event.type == InputFeedEvent::Type::keyUp) relayKeyUp(event.keyCode);
    if (event.type == InputFeedEvent::Type::buttonUp && relayedButtons_.count(event.button))
        relayButton(false, event.button);
}

void KGInputRelayCore::switchTarget(int direction) {
    releaseAll();
    // The switch re-arms the relay for the next target, possibly from within this call.
    if (auto switchHandler = handlers_.switchHandler) switchHandler(direction);
}

bool KGInputRelayCore::feed(const InputFeedEvent& event) {
    // Only the local path can swallow; the global one only listens.
    return handle(event) && event.local;
}

bool KGInputRelayCore::handle(const InputFeedEvent& event) {
    if (!armed_) return false;
    if (locked_) {
        releaseHeld(event);
        return false;
    }
    switch (event.type) {
    case InputFeedEvent::Type::keyDown:
    case InputFeedEvent::Type::keyUp:
        return feedKey(event);
    case InputFeedEvent::Type::buttonDown:
    case InputFeedEvent::Type::buttonUp:
        feedButton(event);
        return false;
    case InputFeedEvent::Type::motion:
        return feedMotion(event);
    case InputFeedEvent::Type::scroll: {
        KGMonitorInputEvent record;
        record.kind = "scroll";
        record.scrollX = roundedHalfAway(event.dx);
        record.scrollY = roundedHalfAway(event.dy);
        if (*record.scrollX != 0 || *record.scrollY != 0) relay(record);
        return false;
    }
    }
    return false;
}

bool KGInputRelayCore::feedKey(const InputFeedEvent& event) {
    const bool down = event.type == InputFeedEvent::Type::keyDown;
    const uint16_t code = event.keyCode;
    constexpr uint64_t kStop = EventFlags::control | EventFlags::option | EventFlags::command;
    if (down && code == kK && (event.flags & kStop) == kStop) {
        if (auto deactivate = handlers_.deactivateHandler) deactivate();
        return true;
    }
    if (ownDesktopKeys_.shouldDrop(code, down, event.flags)) return true;
    if (relayToSlave() && (code == kLeftArrow || code == kRightArrow)) {
        // Every arrow event on the local path is swallowed; key-ups never give a record.
        if (down && switchFromHotKey(code, event.flags)) return true;
        if (down && !event.local) relay(keyRecord(true, code));
        return event.local;
    }
    if (code == kCapsLock) {
        // A lock, not a held key: down when it locks, up when it unlocks, nothing else.
        // Unknown before the first key: this event toggled it.
        const bool was = capsLocked_.value_or(!event.capsLocked);
        capsLocked_ = event.capsLocked;
        if (was != event.capsLocked) relay(keyRecord(event.capsLocked, code));
        return false;
    }
    capsLocked_ = event.capsLocked;
    if (!down) {
        relayKeyUp(code);
        return false;
    }
    (isModifierKeyCode(code) ? relayedModifiers_ : relayedKeys_).insert(code);
    relay(keyRecord(true, code));
    return false;
}

bool KGInputRelayCore::switchFromHotKey(uint16_t keyCode, uint64_t flags) {
    constexpr uint64_t kSwitch = EventFlags::control | EventFlags::option;
    if (!handlers_.switchHandler || (flags & kSwitch) != kSwitch) return false;
    switchTarget(keyCode == kLeftArrow ? -1 : +1);
    return true;
}

void KGInputRelayCore::feedButton(const InputFeedEvent& event) {
    const bool down = event.type == InputFeedEvent::Type::buttonDown;
    const uint32_t button = event.button;
    if (button >= 4 && button <= 7) {
        if (!down) return;
        KGMonitorInputEvent record;
        record.kind = "scroll";
        record.scrollX = button == 6 ? 1 : button == 7 ? -1 : 0;
        record.scrollY = button == 4 ? 1 : button == 5 ? -1 : 0;
        relay(record);
        return;
    }
    // An up goes only where its down went.
    if (!down && !relayedButtons_.count(button)) return;
    relayButton(down, button);
}

void KGInputRelayCore::relayButton(bool down, uint32_t button) {
    if (down)
        relayedButtons_.insert(button);
    else
        relayedButtons_.erase(button);
    const char* name = button == 1 ? "left" : button == 3 ? "right" : "other";
    KGMonitorInputEvent record;
    record.kind = std::string(name) + (down ? "Down" : "Up");
    relay(record);
}

bool KGInputRelayCore::feedMotion(const InputFeedEvent& event) {
    if (event.local && switchOnEdge(event)) return true;
    KGMonitorInputEvent record;
    if (relayedButtons_.count(1))
        record.kind = "leftDrag";
    else if (relayedButtons_.count(3))
        record.kind = "rightDrag";
    else if (!relayedButtons_.empty())
        record.kind = "otherDrag";
    else
        record.kind = "move";
    record.dx = roundedHalfAway(event.dx);
    record.dy = roundedHalfAway(event.dy);
    relay(record);
    return false;
}

bool KGInputRelayCore::switchOnEdge(const InputFeedEvent& event) {
    if (!relayToSlave() || !handlers_.switchHandler || !event.screen) return false;
    const double now = std::chrono::duration<double>(clock_.uptime()).count();
    if (!(now - lastEdgeSwitchTime_ > kEdgeSwitchInterval)) return false;
    const EventRect& screen = *event.screen;
    const double x = event.location.x;
    int direction = 0;
    if (x <= screen.x + kEdgeMargin && event.dx < 0)
        direction = -1;
    else if (x >= screen.x + screen.width - kEdgeMargin && event.dx > 0)
        direction = +1;
    if (direction == 0) return false;
    lastEdgeSwitchTime_ = now;
    switchTarget(direction);
    return true;
}

} // namespace lumivane
