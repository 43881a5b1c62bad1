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

bool DemoLinkFollower::follow(KGDisplaySenderSession& session, const TypeCode& typeCode, const Say& say,
                              DemoLinkResult& result) {
    const QELSecurityState security = session.qelSecurity();
    if (security != last_) {
        last_ = security;
        followSecurity(session, typeCode, say, result);
    }
    if (!session.activeProfile() || result.profile) return false;
    result.profile = *session.activeProfile();
    return true;
}

void DemoLinkFollower::followSecurity(KGDisplaySenderSession& session, const TypeCode& typeCode,
                                      const Say& say, DemoLinkResult& result) {
    if (last_.kind() == Kind::needsCode) {
        result.paired = true;
        auto code = typeCode ? typeCode() : std::nullopt;
        say(code ? "the receiver asks for its pairing code; typing it"
                 : "the receiver asks for a pairing code and none was given");
        if (code)
            session.qelSubmitPairingCode(*code);
        else
            session.qelCancelPairing();
    } else if (last_.kind() == Kind::encrypted && !result.secured) {
        result.secured = true;
        result.receiverName = last_.receiverName();
        say(std::string(result.paired ? "paired with " : "resumed the pairing with ") +
            logSafeField(result.receiverName) + "; the link is encrypted");
    }
}

} // namespace lumivane::demo
