#pragma once
#include "platform/LoginItem.h"

#include <optional>
#include <string>

namespace lumivane {

// A login item held in memory: tests set what registering answers and read what was asked.
class MemoryLoginItem final : public LoginItem {
public:
    Status status() override { return current; }
    std::optional<std::string> registerItem() override {
        ++registrations;
        if (registerFailure) return registerFailure;
        current = answerToRegister;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        ++unregistrations;
        if (unregisterFailure) return unregisterFailure;
        current = Status::notRegistered;
        return std::nullopt;
    }
    std::filesystem::path program() const override { return programPath; }

    Status current = Status::notRegistered;
    // The status a successful registration leaves (requiresApproval plays a system that asks).
    Status answerToRegister = Status::enabled;
    std::optional<std::string> registerFailure;
    std::optional<std::string> unregisterFailure;
    std::filesystem::path programPath = "/usr/bin/lumivane-sender";
    int registrations = 0;
    int unregistrations = 0;
};

} // namespace lumivane
