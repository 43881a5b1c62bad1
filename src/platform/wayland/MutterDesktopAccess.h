#pragma once
#include "platform/DesktopAccess.h"
#include "platform/linux/SoundServerCheck.h"

#include <QDBusConnection>

#include <memory>

namespace lumivane {

// What a GNOME Wayland session lets the program do: the compositor's screen cast shows the screen
// and its remote desktop takes the input, for as long as they are on the session bus; the sound
// server is asked as on any Linux desktop.
class MutterDesktopAccess final : public DesktopAccess {
public:
    // Without a sound check the sound counts as reachable.
    MutterDesktopAccess(QDBusConnection bus, std::shared_ptr<SoundServerCheck> sound)
        : bus_(std::move(bus)), sound_(std::move(sound)) {}
    DesktopAccessReport check() override;
    Subscription observeChanges(std::function<void()> changed) override {
        return sound_ ? sound_->observeChanges(std::move(changed)) : nullptr;
    }

private:
    QDBusConnection bus_;
    std::shared_ptr<SoundServerCheck> sound_;
};

} // namespace lumivane
