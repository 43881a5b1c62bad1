#pragma once
#include "platform/EventSystem.h"

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace lumivane {

// Injects the receiver's input through a running RemoteDesktop session of GNOME's compositor: the
// pointer in the pixels of the recorded stream, buttons, scrolling and keys as evdev codes. Every
// key and button it pressed is remembered, and releaseAll() (also run by the destructor) lets go of
// them, so no ending leaves a key held down on this computer.
class MutterInputInjector {
public:
    MutterInputInjector(QDBusConnection bus, QString remoteDesktopPath, QString streamPath);
    ~MutterInputInjector();
    MutterInputInjector(const MutterInputInjector&) = delete;
    MutterInputInjector& operator=(const MutterInputInjector&) = delete;

    void moveTo(double x, double y);
    // A move by a difference, for where no recorded stream lies.
    void moveBy(double dx, double dy);
    void button(MouseButton button, bool pressed);
    // Smooth scrolling in pixels; positive dy scrolls down.
    void scroll(double dx, double dy);
    // `macKeyCode` is the wire's key code; false when this computer's keyboard has no such key.
    bool key(uint16_t macKeyCode, bool pressed);
    void releaseAll();

    // The evdev code of a wire key code, and of a pointer button.
    static std::optional<uint32_t> evdevKey(uint16_t macKeyCode);
    static uint32_t evdevButton(MouseButton button);

private:
    void send(const char* method, const QVariantList& arguments);

    QDBusConnection bus_;
    QString remoteDesktopPath_, streamPath_;
    std::set<uint32_t> heldKeys_, heldButtons_;
};

} // namespace lumivane
