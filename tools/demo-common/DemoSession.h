#pragma once
#include "link/KGMonitorRecords.h"
#include "link/QELPairingStore.h"
#include "link/QELSecurityState.h"
#include "session/KGDisplaySenderSession.h"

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

// Follows a session's security state as the person at the sender would: types the code when the
// receiver asks for one (cancelling when there is none) and says once that the link is encrypted.
class DemoPairing {
public:
    // Call on every change of the session.
    void follow(KGDisplaySenderSession& session, const TypeCode& typeCode, const Say& say);

    bool secured() const { return secured_; }
    // False when a stored pairing was resumed.
    bool paired() const { return paired_; }
    const std::string& receiverName() const { return receiverName_; }

private:
    QELSecurityState last_;
    bool secured_ = false;
    bool paired_ = false;
    std::string receiverName_;
};

} // namespace lumivane::demo
