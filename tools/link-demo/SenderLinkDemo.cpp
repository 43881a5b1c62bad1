#include "SenderLinkDemo.h"

#include "platform/UnifiedLog.h"
#include "support/KGDisplaySenderLanguage.h"

namespace lumivane::demo {

using Kind = QELSecurityState::Kind;

SenderLinkDemo::SenderLinkDemo(Options options, std::shared_ptr<QELPairingStore> store)
    : options_(std::move(options)) {
    KGDisplaySenderSession::Environment environment;
    environment.pairingStore = std::move(store);
    environment.receiverPort = options_.port;
    session_ = std::make_unique<KGDisplaySenderSession>(KGDisplaySenderLanguage::english, false, false, true,
                                                        true, false, environment);
    session_->setTransportKind(KGTransportKind::networkLink);
    session_->setLocalInterfaceIP("127.0.0.1");
    session_->setReceiverIP(options_.host);
}

SenderLinkDemo::~SenderLinkDemo() = default;

void SenderLinkDemo::run(std::function<void(const Result&)> done) {
    done_ = std::move(done);
    // The session announces before it changes; its new state is read on the next turn.
    QObject::connect(session_.get(), &KGDisplaySenderSession::changed, this, &SenderLinkDemo::sessionChanged,
                     Qt::QueuedConnection);
    options_.say("dialling " + options_.host + ":" + std::to_string(options_.port));
    dialled_ = true;
    session_->connect();
}

void SenderLinkDemo::sessionChanged() {
    if (finished_) return;
    const QELSecurityState security = session_->qelSecurity();
    if (security != lastSecurity_) {
        lastSecurity_ = security;
        if (security.kind() == Kind::needsCode) {
            result_.paired = true;
            options_.say("the receiver shows a pairing code; typing it");
            auto code = options_.typeCode ? options_.typeCode() : std::nullopt;
            if (code)
                session_->qelSubmitPairingCode(*code);
            else
                session_->qelCancelPairing();
        } else if (security.kind() == Kind::encrypted && !result_.secured) {
            result_.secured = true;
            result_.receiverName = security.receiverName();
            options_.say(std::string(result_.paired ? "paired with " : "resumed the pairing with ") +
                         logSafeText(result_.receiverName) + "; the link is encrypted");
        }
    }
    if (session_->activeProfile() && !result_.profile) {
        const auto& profile = *session_->activeProfile();
        result_.profile = profile;
        options_.say("display profile: " + logSafeText(profile.receiverName) + ", panel " +
                     std::to_string(profile.panelWidth) + "x" + std::to_string(profile.panelHeight) +
                     ", mode " + std::to_string(profile.modeWidth) + "x" +
                     std::to_string(profile.modeHeight));
        streamTimer_.startOnce(
            std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(options_.streamSeconds)),
            [this] { personStops(); });
    }
    // The session ended by itself: its status says why.
    if (dialled_ && !stopping_ && !session_->connection()) finish(session_->statusText());
}

void SenderLinkDemo::personStops() {
    stopping_ = true;
    session_->stop(true, [this] { finish(""); });
}

void SenderLinkDemo::finish(std::string error) {
    if (finished_) return;
    finished_ = true;
    streamTimer_.stop();
    result_.security = session_->qelSecurity();
    result_.status = session_->statusState();
    result_.error = std::move(error);
    if (done_) done_(result_);
}

} // namespace lumivane::demo
