#pragma once
#include "platform/Permissions.h"

#include <array>
#include <mutex>
#include <optional>

namespace lumivane {

// Everything granted unless the test says otherwise. Safe from any thread.
class GrantedPermissions final : public Permissions {
public:
    // An answer that wins until cleared with nullopt.
    void setOverride(Kind kind, std::optional<bool> value) {
        std::lock_guard lock(mutex_);
        overrides_[static_cast<size_t>(kind)] = value;
    }

protected:
    bool check(Kind kind, const std::string&) override {
        std::lock_guard lock(mutex_);
        return overrides_[static_cast<size_t>(kind)].value_or(true);
    }

private:
    std::mutex mutex_;
    std::array<std::optional<bool>, 3> overrides_;
};

} // namespace lumivane
