#pragma once
#include "platform/Permissions.h"
#include "platform/wayland/MutterServiceAnswers.h"

#include <memory>

namespace lumivane {

// What a GNOME Wayland session allows: the compositor's screen cast shows the screen and its
// remote desktop takes input, for as long as they are on the session bus and answer there (they
// ask nobody); no program may listen to the desktop's keys and pointer, so input monitoring is
// never granted. Before a service's first answer it counts as granted, and as not known yet.
// Main thread, as the judgement it reads.
class MutterPermissions final : public Permissions {
public:
    explicit MutterPermissions(std::shared_ptr<MutterServiceAnswers> answers)
        : answers_(std::move(answers)) {}

    bool notKnownYet(Kind kind) override;
    bool unanswered(Kind kind) override;
    ObserverList::Subscription observeChanges(std::function<void()> changed) override {
        return answers_->observeChanges(std::move(changed));
    }

protected:
    bool check(Kind kind, const std::string& display) override;

private:
    std::optional<MutterServiceAnswers::Reach> reach(Kind kind);

    std::shared_ptr<MutterServiceAnswers> answers_;
};

} // namespace lumivane
