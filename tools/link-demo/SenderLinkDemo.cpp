#include "SenderLinkDemo.h"

namespace lumivane::demo {

SenderLinkDemo::SenderLinkDemo(Options options, std::shared_ptr<QELPairingStore> store)
    : options_(std::move(options)) {
    session_ = makeDemoSession(std::move(store), options_.port);
    session_->setLocalInterfaceIP("127.0.0.1");
    session_->setReceiverIP(options_.host);
}

SenderLinkDemo::~SenderLinkDemo() = default;

void SenderLinkDemo::run(std::function<void(const Result&)> done) {
    done_ = std::move(done);
    // The session announces before it changes; its new state is read on the next turn.
    QObject::connect(session_.get(), &KGDisplaySenderSession::changed, this, &SenderLinkDemo::sessionChanged,
                     Qt::QueuedConnection);
    options_.say(dialLine(options_.host, options_.port));
    dialled_ = true;
    session_->connect();
}

void SenderLinkDemo::sessionChanged() {
    if (finished_) return;
    if (link_.follow(*session_, options_.typeCode, options_.say, result_)) {
        const auto& profile = *result_.profile;
        options_.say(profileLine(profile) + ", mode " + std::to_string(profile.modeWidth) + "x" +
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
