#include "platform/wayland/MutterEventSystem.h"

#include "platform/DisplaySystem.h"
#include "platform/wayland/MutterCastDirectory.h"

namespace lumivane {

namespace {

struct ButtonChange {
    MouseButton button;
    bool pressed;
};

std::optional<ButtonChange> buttonChange(MouseEventType type) {
    switch (type) {
    case MouseEventType::leftMouseDown:
        return ButtonChange{MouseButton::left, true};
    case MouseEventType::leftMouseUp:
        return ButtonChange{MouseButton::left, false};
    case MouseEventType::rightMouseDown:
        return ButtonChange{MouseButton::right, true};
    case MouseEventType::rightMouseUp:
        return ButtonChange{MouseButton::right, false};
    case MouseEventType::otherMouseDown:
        return ButtonChange{MouseButton::center, true};
    case MouseEventType::otherMouseUp:
        return ButtonChange{MouseButton::center, false};
    default:
        return std::nullopt;
    }
}

// The wire's key codes of the shortcut modifiers: Control, Option, Shift, Command.
constexpr std::pair<uint32_t, uint16_t> kModifierKeys[] = {{1, 59}, {2, 58}, {4, 56}, {8, 55}};

} // namespace

MutterEventSystem::MutterEventSystem(std::shared_ptr<MutterCastDirectory> casts,
                                     std::shared_ptr<DisplaySystem> displays)
    : casts_(std::move(casts)), displays_(std::move(displays)) {}

std::optional<EventPoint> MutterEventSystem::pointerLocation() {
    return casts_->pointer();
}

void MutterEventSystem::warpPointer(EventPoint to) {
    casts_->moveTo(to);
}

bool MutterEventSystem::postMouse(const MouseEvent& event) {
    if (!casts_->moveTo(event.location)) return false;
    if (const auto change = buttonChange(event.type)) return casts_->button(change->button, change->pressed);
    return true;
}

bool MutterEventSystem::postScroll(const ScrollEvent& event) {
    // A positive line count scrolls up (the content down); the compositor's axis runs the other way.
    return casts_->scroll(-event.wheel2 * kPixelsPerLine, -event.wheel1 * kPixelsPerLine);
}

bool MutterEventSystem::postKey(const KeyEvent& event) {
    return casts_->key(event.keyCode, event.down);
}

std::optional<std::string> MutterEventSystem::typeShortcut(uint16_t keyCode, uint32_t modifiers) {
    if (casts_->empty()) return std::string("no screen cast of the compositor runs to take the keys");
    if (!casts_->takesInput()) return std::string("the compositor offers no remote desktop to take the keys");
    for (const auto& [bit, code] : kModifierKeys)
        if (modifiers & bit) casts_->key(code, true);
    const bool typed = casts_->key(keyCode, true) && casts_->key(keyCode, false);
    for (const auto& [bit, code] : kModifierKeys)
        if (modifiers & bit) casts_->key(code, false);
    if (!typed) return std::string("this computer's keyboard has no key ") + std::to_string(keyCode);
    return std::nullopt;
}

std::vector<EventRect> MutterEventSystem::activeDisplayBounds() {
    std::vector<EventRect> bounds;
    for (DisplayID display : displays_->activeDisplays())
        bounds.push_back(displays_->bounds(display));
    return bounds;
}

std::unique_ptr<PointerTap>
MutterEventSystem::listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) {
    return PipeWirePointer::listen(casts_->pointerFeed(), std::move(onEvent));
}

bool MutterEventSystem::cursorVisible() {
    return casts_->pointerFeed()->visible();
}

} // namespace lumivane
