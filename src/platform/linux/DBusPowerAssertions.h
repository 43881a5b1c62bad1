#pragma once
#include "platform/PowerAssertions.h"

#include <map>

namespace lumivane {

// logind's Inhibit (system sleep, and idle while the displays must stay on) and the session's
// org.freedesktop.ScreenSaver (Inhibit, SimulateUserActivity) over D-Bus; each missing bus is
// one log line and the activity is kept as a plain token.
class DBusPowerAssertions final : public PowerAssertions {
public:
    DBusPowerAssertions();
    ~DBusPowerAssertions() override;

    Token beginActivity(const std::string& reason, bool preventDisplaySleep) override;
    void endActivity(Token token) override;
    int declareUserActivity(const std::string& name, Token& assertionID) override;
    void releaseAssertion(Token) override {}

private:
    struct Held {
        int inhibitFd = -1;
        uint32_t screenSaverCookie = 0;
    };
    Token next_ = 1;
    std::map<Token, Held> held_;
    bool loggedNoBus_ = false;
};

} // namespace lumivane
