#pragma once
#include "platform/DesktopAccess.h"
#include "platform/linux/SoundServerCheck.h"
#include "platform/wayland/MutterServiceAnswers.h"

#include <memory>

namespace lumivane {

// What a GNOME Wayland session lets the program do: the compositor's screen cast shows the screen
// and its remote desktop takes the input, while they are on the session bus and answer there (the
// judgement the permissions read too); the sound server is asked as on any Linux desktop.
class MutterDesktopAccess final : public DesktopAccess {
public:
    // Without a sound check the sound counts as reachable.
    MutterDesktopAccess(std::shared_ptr<MutterServiceAnswers> answers,
                        std::shared_ptr<SoundServerCheck> sound)
        : answers_(std::move(answers)), sound_(std::move(sound)) {}
    DesktopAccessReport check() override;
    Subscription observeChanges(std::function<void()> changed) override;

private:
    std::shared_ptr<MutterServiceAnswers> answers_;
    std::shared_ptr<SoundServerCheck> sound_;
};

} // namespace lumivane
