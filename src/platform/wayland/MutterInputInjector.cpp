#include "platform/wayland/MutterInputInjector.h"

#include "platform/MacKeyCodes.h"

#include <QDBusMessage>

#include <linux/input-event-codes.h>

namespace lumivane {
namespace {

// X key codes of the evdev keymap are the kernel's codes plus this.
constexpr uint32_t kXKeyCodeOffset = 8;
// Flags of NotifyPointerAxis: the scroll of one event ends here (no kinetic scrolling follows).
constexpr uint32_t kAxisFinish = 1;

} // namespace

MutterInputInjector::MutterInputInjector(QDBusConnection bus, QString remoteDesktopPath, QString streamPath)
    : bus_(std::move(bus)), remoteDesktopPath_(std::move(remoteDesktopPath)),
      streamPath_(std::move(streamPath)) {}

MutterInputInjector::~MutterInputInjector() {
    releaseAll();
}

std::optional<uint32_t> MutterInputInjector::evdevKey(uint16_t macKeyCode) {
    const auto x = MacKeyCodes::xKeyCode(macKeyCode);
    if (!x || *x < kXKeyCodeOffset) return std::nullopt;
    return static_cast<uint32_t>(*x - kXKeyCodeOffset);
}

uint32_t MutterInputInjector::evdevButton(MouseButton button) {
    switch (button) {
    case MouseButton::right:
        return BTN_RIGHT;
    case MouseButton::center:
        return BTN_MIDDLE;
    case MouseButton::left:
        break;
    }
    return BTN_LEFT;
}

void MutterInputInjector::send(const char* method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", remoteDesktopPath_,
                                                  "org.gnome.Mutter.RemoteDesktop.Session", method);
    message.setArguments(arguments);
    // Input is not waited for: the calls keep their order on the connection, and a session that
    // ended is reported by the screen cast session.
    bus_.send(message);
}

void MutterInputInjector::moveTo(double x, double y) {
    send("NotifyPointerMotionAbsolute", {streamPath_, x, y});
}

void MutterInputInjector::moveBy(double dx, double dy) {
    send("NotifyPointerMotionRelative", {dx, dy});
}

void MutterInputInjector::button(MouseButton which, bool pressed) {
    const auto code = evdevButton(which);
    if (!pressed && !heldButtons_.count(code)) return;
    send("NotifyPointerButton", {static_cast<int32_t>(code), pressed});
    if (pressed)
        heldButtons_.insert(code);
    else
        heldButtons_.erase(code);
}

void MutterInputInjector::scroll(double dx, double dy) {
    send("NotifyPointerAxis", {dx, dy, QVariant::fromValue(kAxisFinish)});
}

bool MutterInputInjector::key(uint16_t macKeyCode, bool pressed) {
    const auto code = evdevKey(macKeyCode);
    if (!code) return false;
    if (!pressed && !heldKeys_.count(*code)) return true;
    send("NotifyKeyboardKeycode", {QVariant::fromValue(*code), pressed});
    if (pressed)
        heldKeys_.insert(*code);
    else
        heldKeys_.erase(*code);
    return true;
}

void MutterInputInjector::releaseAll() {
    for (const auto code : heldKeys_)
        send("NotifyKeyboardKeycode", {QVariant::fromValue(code), false});
    for (const auto code : heldButtons_)
        send("NotifyPointerButton", {static_cast<int32_t>(code), false});
    heldKeys_.clear();
    heldButtons_.clear();
}

} // namespace lumivane
