#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace lumivane {

// Keeping the machine and its displays awake while streaming: a process activity held for the
// stream's life (system sleep always, display sleep when asked) and a declaration of user
// activity that wakes sleeping displays. Main thread only.
class PowerAssertions {
public:
    using Token = uint64_t; // 0 is never a valid token

    virtual ~PowerAssertions() = default;

    // A token to end the activity with; never fails (without a way to inhibit, it only logs).
    virtual Token beginActivity(const std::string& reason, bool preventDisplaySleep) = 0;
    virtual void endActivity(Token token) = 0;
    // 0 with `assertionID` set when the displays were asked to wake; otherwise a non-zero code.
    virtual int declareUserActivity(const std::string& name, Token& assertionID) = 0;
    virtual void releaseAssertion(Token assertionID) = 0;

    // The process-wide one: logind and the screensaver over D-Bus where a bus answers.
    static std::shared_ptr<PowerAssertions> shared();
    static std::shared_ptr<PowerAssertions> setShared(std::shared_ptr<PowerAssertions> assertions);
};

} // namespace lumivane
