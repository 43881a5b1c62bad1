#pragma once
#include "link/KGMonitorRecords.h"
#include "platform/Clock.h"
#include "platform/EventSystem.h"
#include "session/KGInputBinding.h"
#include "support/KGStreamSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace lumivane {

// Click counting of injected left clicks.
struct KGInjectedClickStateTracker {
    int64_t currentClickState = 0;
    std::optional<double> lastClickTime; // system uptime, seconds
    std::optional<EventPoint> lastClickLocation;
    bool operator==(const KGInjectedClickStateTracker&) const = default;
};

// Input from the receiver, injected on this computer while the receiver controls it: pointer
// moves and drags continued from where the last injected move left the pointer, buttons with
// click counts, line scrolling, and keys with the modifiers the receiver holds. A key that
// matches an enabled binding is not typed; the binding's action is typed instead. Every key and
// button it pressed and has not released is let go when the receiver's control ends: an X
// server repeats a held key and keeps a held button down for as long as nobody releases them.
// Main thread.
class KGInputInjector {
public:
    // The Mac's virtual key codes of the modifier keys.
    static constexpr uint16_t kRightCommand = 54, kCommand = 55, kShift = 56, kCapsLock = 57, kOption = 58,
                              kControl = 59, kRightShift = 60, kRightOption = 61, kRightControl = 62;
    // The own-injection marker, in the user data of every injected pointer and scroll event, so
    // that a tap on this computer's own clicks can leave them alone.
    static constexpr int64_t kOwnInjectionMarker = 0x4C756D6976616E65; // "Lumivane"
    static constexpr size_t kRecentTargets = 8;
    static constexpr double kDoubleClickDistance = 4.0;

    struct Display {
        uint32_t id = 0;
        EventRect bounds;
        bool builtIn = false;
    };

    // What the injector reads of its session and where its lines go. Unset members answer as a
    // session that does not let the receiver control this computer.
    struct Host {
        std::function<KGInputControlRole()> role;
        std::function<bool()> linkSecure;
        std::function<std::vector<KGInputBinding>()> bindings;
        std::function<uint32_t()> cursorDisplayID;
        // The active displays; unset: the event stand-in's bounds, numbered from 1.
        std::function<std::vector<Display>()> displays;
        // The local pointer modifier bridge: the held flags, or 0 to reset it.
        std::function<void(uint64_t flags)> modifierBridge;
        std::function<bool()> debugDetailed;
        // Whether this computer lets the process inject input; unset: it does.
        std::function<bool()> injectionTrusted;
        // The input debug log.
        std::function<void(const std::string&)> debugLine;
        // Support-report notes; unset: QELLog.
        std::function<void(const std::string&)> note;
    };

    KGInputInjector(Host host, std::shared_ptr<EventSystem> events, Clock& clock = Clock::system());

    // Every ordinary input event the receiver sends; injected only while the role is
    // receiverMaster on a secure link.
    void applyIncomingInputEvent(const KGMonitorInputEvent& event, std::span<const uint8_t> payload);

    void postLocalMouseMove(int64_t dx, int64_t dy, MouseEventType type, MouseButton button);
    void postLocalMouseButton(MouseEventType type, MouseButton button, std::optional<int64_t> clickCount);
    void postLocalScroll(int64_t scrollX, int64_t scrollY);
    void postLocalKey(uint16_t keyCode, bool isDown);
    bool handleIncomingTriggerKeyDown(uint16_t keyCode);
    // Types the action's key with its modifiers through the event stand-in, which on X posts
    // XTest key events (no "System Events" script), at once on this thread.
    void injectActionViaSystemEvents(const KGInputShortcut& action);
    std::vector<uint16_t> currentlyHeldRemoteModifierKeyCodes() const;
    void releaseInjectedModifiersIfNeeded();
    // Lets go of every key (modifiers included) and button the injected events pressed and have
    // not released, buttons where the pointer is now; then the modifier flags as above.
    void releaseInjectedKeysAndButtons();
    // The receiver asks for the workspace before (-1) or after (+1) this one: the injection state
    // line "spaceSwitch", then the switch; without workspaces to switch, one note and nothing else.
    void switchSpace(int direction);

    // The role observer's share: leaving receiverMaster releases the held keys and buttons and
    // forgets the injected pointer, clicks, modifiers and the held trigger.
    void roleChanged(KGInputControlRole newRole);
    // The full stop's share (also the switch and deactivate requests'): held keys and buttons,
    // modifiers, held set, click tracker and trigger; the pointer's position and recent targets
    // survive and are checked against the real pointer next time.
    void sessionStopped();

    // The CoreGraphics-style flags of the modifiers injected key events hold now.
    uint64_t injectedFlags() const;
    static bool isModifierKey(uint16_t keyCode) {
        return keyCode >= kRightCommand && keyCode <= kRightControl;
    }

    std::optional<EventPoint> injectedRemoteMouseLocation() const { return injectedRemoteMouseLocation_; }
    const std::vector<EventPoint>& recentInjectedMouseLocations() const {
        return recentInjectedMouseLocations_;
    }
    uint32_t relayedPointerDisplayID() const { return relayedPointerDisplayID_; }
    const KGInjectedClickStateTracker& injectedLeftClickTracker() const { return injectedLeftClickTracker_; }
    const std::set<uint16_t>& remoteHeldModifierKeyCodes() const { return remoteHeldModifierKeyCodes_; }
    std::optional<uint16_t> suppressedTriggerKeyCode() const { return suppressedTriggerKeyCode_; }
    // Key codes and buttons that injected events hold down now.
    const std::set<uint16_t>& injectedHeldKeyCodes() const { return injectedHeldKeyCodes_; }
    const std::set<MouseButton>& injectedHeldButtons() const { return injectedHeldButtons_; }

private:
    KGInputControlRole role() const { return host_.role ? host_.role() : KGInputControlRole::off; }
    bool detailed() const { return host_.debugDetailed && host_.debugDetailed(); }
    void debug(const std::string& line) const;
    std::vector<Display> displays() const;
    std::optional<EventPoint> startPoint();
    void setInjectedFlag(uint16_t keyCode, bool down);
    // The injection trust line of the input debug log, for one injection of this kind.
    void injectionState(std::string_view context);
    void note(const std::string& line) const;

    Host host_;
    std::shared_ptr<EventSystem> events_;
    Clock& clock_;

    std::optional<EventPoint> injectedRemoteMouseLocation_;
    uint32_t relayedPointerDisplayID_ = 0;
    bool relayedPointerPosted_ = true; // whether the last move noted was taken
    std::vector<EventPoint> recentInjectedMouseLocations_;
    KGInjectedClickStateTracker injectedLeftClickTracker_;
    bool injectedCommandDown_ = false;
    bool injectedShiftDown_ = false;
    bool injectedOptionDown_ = false;
    bool injectedControlDown_ = false;
    bool injectedCapsDown_ = false;
    std::set<uint16_t> remoteHeldModifierKeyCodes_;
    std::optional<uint16_t> suppressedTriggerKeyCode_;
    // Pressed by injected events and not yet released (the wire's key codes map one to one
    // onto X key codes).
    std::set<uint16_t> injectedHeldKeyCodes_;
    std::set<MouseButton> injectedHeldButtons_;
    bool noWorkspacesNoted_ = false;
};

} // namespace lumivane
