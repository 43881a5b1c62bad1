#include "DemoSession.h"

#include "platform/UnifiedLog.h"
#include "support/KGDisplaySenderLanguage.h"

namespace lumivane::demo {

using Kind = QELSecurityState::Kind;

std::unique_ptr<KGDisplaySenderSession> makeDemoSession(std::shared_ptr<QELPairingStore> store,
                                                        uint16_t port) {
    KGDisplaySenderSession::Environment environment;
    environment.pairingStore = std::move(store);
    environment.receiverPort = port;
    auto session = std::make_unique<KGDisplaySenderSession>(KGDisplaySenderLanguage::english, false, false,
                                                            true, true, false, environment);
    session->setTransportKind(KGTransportKind::networkLink);
    return session;
}

std::string dialLine(const std::string& host, uint16_t port) {
    return "dialling " + host + ":" + std::to_string(port);
}

std::string profileLine(const KGMonitorDisplayProfile& profile) {
    return "display profile: " + logSafeField(profile.receiverName) + ", panel " +
           std::to_string(profile.panelWidth) + "x" + std::to_string(profile.panelHeight);
}

void DemoPairing::follow(KGDisplaySenderSession& session, const TypeCode& typeCode, const Say& say) {
    const QELSecurityState security = session.qelSecurity();
    if (security == last_) return;
    last_ = security;
    if (security.kind() == Kind::needsCode) {
        paired_ = true;
        auto code = typeCode ? typeCode() : std::nullopt;
        say(code ? "the receiver asks for its pairing code; typing it"
                 : "the receiver asks for a pairing code and none was given");
        if (code)
            session.qelSubmitPairingCode(*code);
        else
            session.qelCancelPairing();
    } else if (security.kind() == Kind::encrypted && !secured_) {
        secured_ = true;
        receiverName_ = security.receiverName();
        say(std::string(paired_ ? "paired with " : "resumed the pairing with ") +
            logSafeField(receiverName_) + "; the link is encrypted");
    }
}

} // namespace lumivane::demo
