#pragma once
#include "platform/Permissions.h"

#include <array>
#include <mutex>
#include <optional>

namespace lumivane {

// Everything granted unless the test says otherwise. Safe from any thread, but for its observers,
// which are the main thread's.
class GrantedPermissions final : public Permissions {
public:
    // An answer that wins until cleared with nullopt.
    void setOverride(Kind kind, std::optional<bool> value) {
        std::lock_guard lock(mutex_);
        overrides_[static_cast<size_t>(kind)] = value;
    }

    // The desktop has still to answer for `kind`; granted() says the same meanwhile. Observers hear
    // of it on the calling thread.
    void setNotKnownYet(Kind kind, bool value) {
        {
            std::lock_guard lock(mutex_);
            notKnownYet_[static_cast<size_t>(kind)] = value;
        }
        observers_.notify();
    }
    ObserverList::Subscription observeChanges(std::function<void()> changed) override {
        return observers_.add(std::move(changed));
    }
    bool notKnownYet(Kind kind) override {
        std::lock_guard lock(mutex_);
        return notKnownYet_[static_cast<size_t>(kind)];
    }
    // What gives `kind` is there but was judged silent (GNOME's compositor while it hangs).
    void setUnanswered(Kind kind, bool value) {
        std::lock_guard lock(mutex_);
        unanswered_[static_cast<size_t>(kind)] = value;
    }
    bool unanswered(Kind kind) override {
        std::lock_guard lock(mutex_);
        return unanswered_[static_cast<size_t>(kind)];
    }

protected:
    bool check(Kind kind, const std::string&) override {
        std::lock_guard lock(mutex_);
        return overrides_[static_cast<size_t>(kind)].value_or(true);
    }

private:
    std::mutex mutex_;
    std::array<std::optional<bool>, 3> overrides_;
    std::array<bool, 3> notKnownYet_{};
    std::array<bool, 3> unanswered_{};
    ObserverList observers_;
};

} // namespace lumivane
