#include "session/KGInputInjector.h"

#include "platform/UnifiedLog.h"
#include "session/KGInputBindingEngine.h"
#include "session/KGRelayedPointer.h"
#include "session/KGSystemEventsTyping.h"
#include "support/KGInputDebugLog.h"
#include "support/QELLog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace lumivane {

namespace {
// Shared by every session: detailed pointer lines only for the first 20 and every 100th.
std::atomic<uint64_t> inputEventCount{0};

bool countedLineDue() {
    const uint64_t count = ++inputEventCount;
    return count <= 20 || count % 100 == 0;
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct PointerKind {
    std::string_view kind;
    MouseEventType type;
    MouseButton button;
};
constexpr PointerKind kMoves[] = {
    {"move", MouseEventType::mouseMoved, MouseButton::left},
    {"leftDrag", MouseEventType::leftMouseDragged, MouseButton::left},
    {"rightDrag", MouseEventType::rightMouseDragged, MouseButton::right},
    {"otherDrag", MouseEventType::otherMouseDragged, MouseButton::center},
};
constexpr PointerKind kButtons[] = {
    {"leftDown", MouseEventType::leftMouseDown, MouseButton::left},
    {"leftUp", MouseEventType::leftMouseUp, MouseButton::left},
    {"rightDown", MouseEventType::rightMouseDown, MouseButton::right},
    {"rightUp", MouseEventType::rightMouseUp, MouseButton::right},
    {"otherDown", MouseEventType::otherMouseDown, MouseButton::center},
    {"otherUp", MouseEventType::otherMouseUp, MouseButton::center},
};

MouseEventType releaseType(MouseButton button) {
    switch (button) {
    case MouseButton::left:
        return MouseEventType::leftMouseUp;
    case MouseButton::right:
        return MouseEventType::rightMouseUp;
    case MouseButton::center:
        return MouseEventType::otherMouseUp;
    }
    return MouseEventType::leftMouseUp;
}

bool isPress(MouseEventType type) {
    return type == MouseEventType::leftMouseDown || type == MouseEventType::rightMouseDown ||
           type == MouseEventType::otherMouseDown;
}

int32_t wheel(int64_t amount) {
    return static_cast<int32_t>(std::clamp<int64_t>(amount, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
} // namespace

KGInputInjector::KGInputInjector(Host host, std::shared_ptr<EventSystem> events, Clock& clock)
    : host_(std::move(host)), events_(std::move(events)), clock_(clock) {}

void KGInputInjector::debug(const std::string& line) const {
    if (host_.debugLine) host_.debugLine(line);
}

void KGInputInjector::note(const std::string& line) const {
    if (host_.note)
        host_.note(line);
    else
        QELLog::note(line);
}

void KGInputInjector::injectionState(std::string_view context) {
    auto trusted = [this] { return !host_.injectionTrusted || host_.injectionTrusted(); };
    if (auto line = KGInputDebugLog::injectionStateLine(context, detailed(), clock_.uptimeSeconds(), trusted))
        debug(*line);
}

std::vector<KGInputInjector::Display> KGInputInjector::displays() const {
    if (host_.displays) return host_.displays();
    std::vector<Display> result;
    uint32_t id = 1;
    for (const auto& bounds : events_->activeDisplayBounds())
        result.push_back({id++, bounds, false});
    return result;
}

void KGInputInjector::applyIncomingInputEvent(const KGMonitorInputEvent& event,
                                              std::span<const uint8_t> payload) {
    // The receiver may drive this computer only while it holds the role, on a secured link.
    if (role() != KGInputControlRole::receiverMaster || !host_.linkSecure || !host_.linkSecure()) return;
    const bool frequent = event.kind == "move" || event.kind == "scroll" || endsWith(event.kind, "Drag");
    if (detailed() && (!frequent || countedLineDue()))
        debug("sender applying incoming event kind=" + logSafeField(event.kind));

    for (const auto& m : kMoves)
        if (event.kind == m.kind)
            return postLocalMouseMove(event.dx.value_or(0), event.dy.value_or(0), m.type, m.button);
    for (const auto& b : kButtons)
        if (event.kind == b.kind) {
            std::optional<int64_t> clickCount;
            if (auto button = KGMonitorInputButtonEvent::decode(payload)) clickCount = button->clickCount;
            return postLocalMouseButton(b.type, b.button, clickCount);
        }
    if (event.kind == "scroll") return postLocalScroll(event.scrollX.value_or(0), event.scrollY.value_or(0));
    if (!event.keyCode || (event.kind != "keyDown" && event.kind != "keyUp")) return;
    const uint16_t k = *event.keyCode;
    const bool held = isModifierKey(k) && k != kCapsLock;
    if (event.kind == "keyDown") {
        if (held) remoteHeldModifierKeyCodes_.insert(k);
        if (!handleIncomingTriggerKeyDown(k)) postLocalKey(k, true);
    } else {
        if (held) remoteHeldModifierKeyCodes_.erase(k);
        if (suppressedTriggerKeyCode_ == k) {
            suppressedTriggerKeyCode_.reset();
            return;
        }
        postLocalKey(k, false);
    }
}

std::optional<EventPoint> KGInputInjector::startPoint() {
    return KGRelayedPointer::start(injectedRemoteMouseLocation_, recentInjectedMouseLocations_,
                                   events_->pointerLocation());
}

void KGInputInjector::postLocalMouseMove(int64_t dx, int64_t dy, MouseEventType type, MouseButton button) {
    injectionState("mouseMove");
    const auto start = startPoint();
    if (!start) return;
    const auto screens = displays();
    std::vector<EventRect> bounds;
    for (const auto& d : screens)
        bounds.push_back(d.bounds);
    const EventPoint target = KGRelayedPointer::target(*start, dx, dy, bounds);

    const Display* onDisplay = nullptr;
    for (const auto& d : screens)
        if (d.bounds.contains(target)) {
            onDisplay = &d;
            break;
        }
    if (injectedRemoteMouseLocation_ && *injectedRemoteMouseLocation_ == *start) {
        recentInjectedMouseLocations_.push_back(*injectedRemoteMouseLocation_);
        if (recentInjectedMouseLocations_.size() > kRecentTargets)
            recentInjectedMouseLocations_.erase(recentInjectedMouseLocations_.begin());
    } else {
        recentInjectedMouseLocations_.clear();
    }
    injectedRemoteMouseLocation_ = target;

    const bool plainMove = type == MouseEventType::mouseMoved;
    if (plainMove) events_->warpPointer(target);
    MouseEvent event{type, target, button, injectedFlags(), std::nullopt, dx, dy, kOwnInjectionMarker};
    const bool posted = events_->postMouse(event);
    // Said once the system took the move or refused it, and again only when that changes.
    if (onDisplay && (onDisplay->id != relayedPointerDisplayID_ || posted != relayedPointerPosted_)) {
        relayedPointerDisplayID_ = onDisplay->id;
        relayedPointerPosted_ = posted;
        const uint32_t iMac = host_.cursorDisplayID ? host_.cursorDisplayID() : 0;
        char position[64];
        std::snprintf(position, sizeof position, " at (%.0f, %.0f)", target.x, target.y);
        const std::string display = KGRelayedPointer::displayName(onDisplay->id, iMac, onDisplay->builtIn);
        note(posted ? "[qel] input: the iMac's mouse moved the pointer onto " + display + position
                    : "[qel] input: this computer refused the iMac's mouse move onto " + display + position +
                          "; the pointer did not move");
    }
    if (!posted || !plainMove) return;
    // On the outer edge of a display a single move may not reach the system; a second one does.
    for (const auto& d : screens) {
        if (!d.bounds.contains(target)) continue;
        const auto& r = d.bounds;
        if (target.x <= r.minX() || target.x >= r.maxX() - 1 || target.y <= r.minY() ||
            target.y >= r.maxY() - 1)
            events_->postMouse(event);
        break;
    }
}

void KGInputInjector::postLocalMouseButton(MouseEventType type, MouseButton button,
                                           std::optional<int64_t> clickCount) {
    injectionState("mouseButton");
    const auto location = startPoint();
    if (!location) return;
    MouseEvent event{type, *location, button, injectedFlags(), std::nullopt, 0, 0, kOwnInjectionMarker};
    if (clickCount) {
        event.clickState = std::clamp<int64_t>(*clickCount, 1, 3);
    } else if (button == MouseButton::left && type == MouseEventType::leftMouseDown) {
        const double now = clock_.uptimeSeconds();
        const auto& t = injectedLeftClickTracker_;
        int64_t state = 1;
        if (t.lastClickTime && t.lastClickLocation) {
            const double since = now - *t.lastClickTime;
            const double distance =
                std::hypot(location->x - t.lastClickLocation->x, location->y - t.lastClickLocation->y);
            if (since >= 0 && since <= events_->doubleClickInterval() && distance <= kDoubleClickDistance)
                state = t.currentClickState + 1;
        }
        injectedLeftClickTracker_ = {state, now, *location};
        event.clickState = state;
    } else if (button == MouseButton::left) {
        event.clickState = std::max<int64_t>(injectedLeftClickTracker_.currentClickState, 1);
    }
    if (isPress(type))
        injectedHeldButtons_.insert(button);
    else
        injectedHeldButtons_.erase(button);
    events_->postMouse(event);
}

void KGInputInjector::postLocalScroll(int64_t scrollX, int64_t scrollY) {
    injectionState("scroll");
    events_->postScroll({wheel(scrollY), wheel(scrollX), injectedFlags(), kOwnInjectionMarker});
}

void KGInputInjector::setInjectedFlag(uint16_t keyCode, bool down) {
    switch (keyCode) {
    case kRightCommand:
    case kCommand:
        injectedCommandDown_ = down;
        break;
    case kShift:
    case kRightShift:
        injectedShiftDown_ = down;
        break;
    case kCapsLock:
        injectedCapsDown_ = down;
        break;
    case kOption:
    case kRightOption:
        injectedOptionDown_ = down;
        break;
    case kControl:
    case kRightControl:
        injectedControlDown_ = down;
        break;
    default:
        break;
    }
}

void KGInputInjector::postLocalKey(uint16_t keyCode, bool isDown) {
    injectionState("key");
    if (isModifierKey(keyCode)) setInjectedFlag(keyCode, isDown);
    if (KGInputBindingEngine::modifierBit(keyCode)) {
        const uint64_t flags = injectedFlags();
        if (host_.modifierBridge)
            host_.modifierBridge(role() == KGInputControlRole::receiverMaster ? flags : 0);
        if (detailed())
            debug("sender remote modifier key=" + std::to_string(keyCode) +
                  " down=" + (isDown ? "true" : "false") + " flags=" + std::to_string(flags));
    }
    if (isDown)
        injectedHeldKeyCodes_.insert(keyCode);
    else
        injectedHeldKeyCodes_.erase(keyCode);
    events_->postKey({keyCode, isDown, injectedFlags()});
}

bool KGInputInjector::handleIncomingTriggerKeyDown(uint16_t keyCode) {
    if (isModifierKey(keyCode)) return false;
    const auto bindings = host_.bindings ? host_.bindings() : std::vector<KGInputBinding>{};
    if (bindings.empty()) return false;
    if (suppressedTriggerKeyCode_ == keyCode) return true;
    const uint32_t m = (injectedControlDown_ ? 1 : 0) | (injectedOptionDown_ ? 2 : 0) |
                       (injectedShiftDown_ ? 4 : 0) | (injectedCommandDown_ ? 8 : 0);
    for (const auto& binding : bindings) {
        if (!binding.enabled || binding.trigger.keyCode != keyCode || binding.trigger.modifiers != m)
            continue;
        suppressedTriggerKeyCode_ = keyCode;
        debug(KGInputDebugLog::bindingLine(binding.trigger.displayString(), binding.action.displayString(),
                                           detailed()));
        injectActionViaSystemEvents(binding.action);
        return true;
    }
    return false;
}

void KGInputInjector::injectActionViaSystemEvents(const KGInputShortcut& action) {
    const auto held = currentlyHeldRemoteModifierKeyCodes();
    for (auto code : held)
        postLocalKey(code, false);
    // Typed at once on this thread: posting keys is quick, and the release, the shortcut and the
    // re-press keep their order.
    if (auto error = KGSystemEventsTyping::type(*events_, action.keyCode, action.modifiers))
        debug(KGInputDebugLog::injectErrorLine(
            KGSystemEventsTyping::describe(action.keyCode, action.modifiers) + ": " + *error, detailed()));
    if (role() != KGInputControlRole::receiverMaster) return;
    for (auto code : held)
        postLocalKey(code, true);
}

std::vector<uint16_t> KGInputInjector::currentlyHeldRemoteModifierKeyCodes() const {
    std::vector<uint16_t> result;
    for (uint32_t bit : {1u, 2u, 4u, 8u})
        for (auto code : remoteHeldModifierKeyCodes_)
            if (KGInputBindingEngine::modifierBit(code) == bit) {
                result.push_back(code);
                break;
            }
    return result;
}

void KGInputInjector::releaseInjectedModifiersIfNeeded() {
    const std::pair<bool*, uint16_t> keys[] = {{&injectedCommandDown_, kCommand},
                                               {&injectedShiftDown_, kShift},
                                               {&injectedOptionDown_, kOption},
                                               {&injectedControlDown_, kControl},
                                               {&injectedCapsDown_, kCapsLock}};
    for (auto [flag, code] : keys) {
        if (!*flag) continue;
        *flag = false;
        events_->postKey({code, false, injectedFlags()});
    }
    if (host_.modifierBridge) host_.modifierBridge(0);
}

void KGInputInjector::releaseInjectedKeysAndButtons() {
    if (!injectedHeldButtons_.empty()) {
        // Where the pointer is now, so letting go does not move it; without a readable pointer,
        // where the injected events left it.
        auto at = events_->pointerLocation();
        if (!at) at = injectedRemoteMouseLocation_;
        for (auto button : std::exchange(injectedHeldButtons_, {})) {
            if (!at) break;
            MouseEvent up{releaseType(button), *at, button, injectedFlags(),
                          std::nullopt,        0,   0,      kOwnInjectionMarker};
            if (button == MouseButton::left)
                up.clickState = std::max<int64_t>(injectedLeftClickTracker_.currentClickState, 1);
            events_->postMouse(up);
        }
    }
    // Ordinary keys before the modifiers, so none of them is let go under a changed modifier.
    const auto held = std::exchange(injectedHeldKeyCodes_, {});
    for (auto code : held)
        if (!isModifierKey(code)) events_->postKey({code, false, injectedFlags()});
    for (auto code : held) {
        if (!isModifierKey(code)) continue;
        setInjectedFlag(code, false);
        events_->postKey({code, false, injectedFlags()});
    }
    releaseInjectedModifiersIfNeeded();
}

void KGInputInjector::switchSpace(int direction) {
    injectionState("spaceSwitch");
    using Outcome = EventSystem::SpaceSwitch;
    const Outcome outcome = events_->switchSpace(direction);
    if (detailed()) {
        const char* what = outcome == Outcome::requested     ? "requested"
                           : outcome == Outcome::atEdge      ? "at the edge"
                           : outcome == Outcome::unsupported ? "no workspaces"
                                                             : "failed";
        debug(std::string("sender space switch ") + (direction < 0 ? "previous" : "next") + ": " + what);
    }
    if (outcome != Outcome::unsupported || noWorkspacesNoted_) return;
    noWorkspacesNoted_ = true;
    note("[qel] input: the iMac asked to switch spaces, but no window manager here keeps workspaces "
         "(EWMH desktops); spaces are not switched");
}

void KGInputInjector::roleChanged(KGInputControlRole newRole) {
    if (newRole == KGInputControlRole::receiverMaster) return;
    releaseInjectedKeysAndButtons();
    injectedRemoteMouseLocation_.reset();
    recentInjectedMouseLocations_.clear();
    injectedLeftClickTracker_ = {};
    remoteHeldModifierKeyCodes_.clear();
    suppressedTriggerKeyCode_.reset();
}

void KGInputInjector::sessionStopped() {
    releaseInjectedKeysAndButtons();
    remoteHeldModifierKeyCodes_.clear();
    injectedLeftClickTracker_ = {};
    suppressedTriggerKeyCode_.reset();
}

uint64_t KGInputInjector::injectedFlags() const {
    return (injectedCommandDown_ ? EventFlags::command : 0) | (injectedShiftDown_ ? EventFlags::shift : 0) |
           (injectedOptionDown_ ? EventFlags::option : 0) | (injectedControlDown_ ? EventFlags::control : 0) |
           (injectedCapsDown_ ? EventFlags::capsLock : 0);
}

} // namespace lumivane
