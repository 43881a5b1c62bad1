#pragma once
#include "platform/DesktopAccess.h"

#include <QDBusConnection>

#include <functional>

namespace lumivane {

// What a GNOME Wayland session lets the program do: the compositor's screen cast shows the screen
// and its remote desktop takes the input, for as long as they are on the session bus; the sound
// server is asked as on any Linux desktop.
class MutterDesktopAccess final : public DesktopAccess {
public:
    using SoundCheck = std::function<DesktopAccessReport::Sound()>;
    MutterDesktopAccess(QDBusConnection bus, SoundCheck sound) : bus_(std::move(bus)), sound_(std::move(sound)) {}
    DesktopAccessReport check() override;

private:
    QDBusConnection bus_;
    SoundCheck sound_;
};

} // namespace lumivane
