#pragma once
#include "platform/PowerAssertions.h"

#include <map>
#include <memory>
#include <optional>

namespace lumivane {

// logind's Inhibit (system sleep, and idle while the displays must stay on) and the session's
// org.freedesktop.ScreenSaver (Inhibit, SimulateUserActivity) over D-Bus; each missing bus is
// one log line and the activity is kept as a plain token.
//
// Both daemons are other processes, asked as a stream starts on the main thread: nothing waits for
// them. What they hand back (logind's descriptor, the screensaver's cookie) is kept while the
// activity lasts and given back at once when the answer comes after the activity ended, or after
// this object went.
class DBusPowerAssertions final : public PowerAssertions {
public:
    DBusPowerAssertions();
    ~DBusPowerAssertions() override;

    Token beginActivity(const std::string& reason, bool preventDisplaySleep) override;
    void endActivity(Token token) override;
    int declareUserActivity(const std::string& name, Token& assertionID) override;
    void releaseAssertion(Token) override {}

    // What an activity keeps of the answers so far, absent once it has ended: for tests that must
    // know whether an answer came while it lasted.
    struct Kept {
        bool inhibitor = false;
        uint32_t screenSaverCookie = 0;
        int unanswered = 0;
    };
    std::optional<Kept> kept(Token token) const;

    struct Activities;

private:
    std::shared_ptr<Activities> activities_;
};

} // namespace lumivane
