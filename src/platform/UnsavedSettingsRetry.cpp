#include "platform/UnsavedSettingsRetry.h"

#include "platform/UserDefaults.h"

#include <algorithm>

namespace lumivane {

UnsavedSettingsRetry::UnsavedSettingsRetry(std::shared_ptr<UserDefaults> defaults, Clock& clock)
    : defaults_(std::move(defaults)), timer_(clock) {
    std::weak_ptr<UnsavedSettingsRetry*> weak = alive_;
    observer_ = defaults_->addObserver([weak](const std::string&) {
        auto look = [weak] {
            if (auto alive = weak.lock()) (*alive)->check();
        };
        if (isMainThread())
            look();
        else
            runOnMain(look);
    });
    check();
}

UnsavedSettingsRetry::~UnsavedSettingsRetry() {
    defaults_->removeObserver(observer_);
}

void UnsavedSettingsRetry::check() {
    if (!defaults_->unsavedReason()) {
        timer_.stop();
        pause_ = Nanos{};
        return;
    }
    if (timer_.isActive()) return; // a failed change keeps the pauses growing, not starting over
    using Seconds = std::chrono::duration<double>;
    const Nanos first = std::chrono::duration_cast<Nanos>(Seconds(kFirstPauseSeconds));
    const Nanos longest = std::chrono::duration_cast<Nanos>(Seconds(kLongestPauseSeconds));
    pause_ = pause_ == Nanos{} ? first : std::min(pause_ * 2, longest);
    timer_.startOnce(pause_, [this] {
        defaults_->saveUnsaved();
        check();
    });
}

void UnsavedSettingsRetry::beforeLeaving() {
    timer_.stop();
    defaults_->saveOrKeepForNextStart();
}

} // namespace lumivane
