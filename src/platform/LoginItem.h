#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lumivane {

// Opening the program when the person logs in. The answers mirror the system's login-item
// status, so callers always show what the system holds after an attempt, never what they asked.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval };

    // What the item adds to the program's command line, so the program knows the person did not
    // start it and stays in the tray.
    static constexpr const char* kAtLoginArgument = "--at-login";

    virtual ~LoginItem() = default;

    virtual Status status() = 0;
    // Absent on success, else a sentence saying what failed.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
    // The program the item opens.
    virtual std::filesystem::path program() const = 0;

    static std::shared_ptr<LoginItem> shared();
    // Returns the instance it replaces; nothing brings the default back on the next use.
    static std::shared_ptr<LoginItem> setShared(std::shared_ptr<LoginItem> item);
};

} // namespace lumivane
