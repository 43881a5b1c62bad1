#pragma once
#include "link/KGMonitorRecords.h"
#include "link/QELPairingStore.h"
#include "link/QELSecurityState.h"
#include "session/KGDisplaySenderSession.h"
#include "support/KGDisplaySenderStatusState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumivane::demo {

using TypeCode = std::function<std::optional<std::string>()>;
using Say = std::function<void(const std::string&)>;

// The display session a demo drives: English texts, over the network link to a receiver listening
// on `port`.
std::unique_ptr<KGDisplaySenderSession> makeDemoSession(std::shared_ptr<QELPairingStore> store,
                                                        uint16_t port);

// "dialling HOST:PORT"
std::string dialLine(const std::string& host, uint16_t port);
// "display profile: NAME, panel WxH", the name made safe for a terminal.
std::string profileLine(const KGMonitorDisplayProfile& profile);

// What every demo road reports of its link.
struct DemoLinkResult {
    bool secured = false;
    bool paired = false; // false: resumed a stored pairing
    std::string receiverName;
    std::optional<KGMonitorDisplayProfile> profile;
    QELSecurityState security;
    KGDisplaySenderStatusState status{KGDisplaySenderStatusState::Case::ready};
};

// Follows a session's link as the person at the sender would: types the code when the receiver
// asks for one (cancelling when there is none), says once that the link is encrypted, and keeps
// the receiver's display profile.
class DemoLinkFollower {
public:
    // Call on every change of the session; true when the display profile came with this change.
    bool follow(KGDisplaySenderSession& session, const TypeCode& typeCode, const Say& say,
                DemoLinkResult& result);

private:
    void followSecurity(KGDisplaySenderSession& session, const TypeCode& typeCode, const Say& say,
                        DemoLinkResult& result);

    QELSecurityState last_;
};

} // namespace lumivane::demo
