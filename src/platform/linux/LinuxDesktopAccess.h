#pragma once
#include "platform/DesktopAccess.h"
#include "platform/linux/SoundServerCheck.h"

#include <memory>

namespace lumivane {

// Asks the X server named by DISPLAY (a connection, a one-pixel read of the root window, the
// XTEST extension) and the sound server (off the main thread; see SoundServerCheck).
class LinuxDesktopAccess final : public DesktopAccess {
public:
    LinuxDesktopAccess() : sound_(std::make_shared<SoundServerCheck>()) {}

    DesktopAccessReport check() override;
    Subscription observeChanges(std::function<void()> changed) override {
        return sound_->observeChanges(std::move(changed));
    }

private:
    std::shared_ptr<SoundServerCheck> sound_;
};

} // namespace lumivane
