#pragma once
#include "platform/PowerAssertions.h"

#include <set>
#include <vector>

namespace lumivane {

// Records what is held; the user-activity answer is settable.
class SimPowerAssertions final : public PowerAssertions {
public:
    struct Activity {
        std::string reason;
        bool preventDisplaySleep = false;
    };
    std::vector<Activity> begun;
    std::set<Token> held;
    std::vector<std::string> userActivities;
    int userActivityResult = 0;

    Token beginActivity(const std::string& reason, bool preventDisplaySleep) override {
        begun.push_back({reason, preventDisplaySleep});
        held.insert(next_);
        return next_++;
    }
    void endActivity(Token token) override { held.erase(token); }
    int declareUserActivity(const std::string& name, Token& assertionID) override {
        userActivities.push_back(name);
        if (userActivityResult == 0) assertionID = next_++;
        return userActivityResult;
    }
    void releaseAssertion(Token) override {}

private:
    Token next_ = 1;
};

} // namespace lumivane
