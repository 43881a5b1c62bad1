// Frame-rate sampling, heartbeat start and the stream snapshot line.
#include "session/KGDisplaySenderSession.h"

#include "link/QELHeartbeat.h"
#include "platform/UnifiedLog.h"

namespace lumivane {

using namespace std::chrono_literals;

void KGDisplaySenderSession::startFPSTimer() {
    fpsTimer_.stop();
    capture_.sentSnapshot = captureHooks_->sentFrames(*this).value_or(0);
    QPointer<KGDisplaySenderSession> weak(this);
    fpsTimer_.startRepeating(1s, [weak] {
        auto* self = weak.data();
        if (!self) return;
        const int64_t sent = self->captureHooks_->sentFrames(*self).value_or(0);
        self->liveMetrics_->setSenderFPS(sent - self->capture_.sentSnapshot);
        self->capture_.sentSnapshot = sent;
    });
}

void KGDisplaySenderSession::stopFPSTimer() {
    fpsTimer_.stop();
}

void KGDisplaySenderSession::startHeartbeat() {
    if (heartbeat_) {
        heartbeat_->stop();
        heartbeat_.reset();
    }
    if (!qelLink_) return;
    QELHeartbeat::Options options;
    options.clock = clock_;
    heartbeat_ = QELHeartbeat::make(qelLink_, 2.0, options);
    heartbeat_->start();
}

void KGDisplaySenderSession::startVerboseLoggingTimer() {
    verboseLoggingTimer_.stop();
    if (!verboseDisplayLogging_) return;
    QPointer<KGDisplaySenderSession> weak(this);
    verboseLoggingTimer_.startRepeating(60s, [weak] {
        if (auto* self = weak.data()) self->logStreamSnapshot();
    });
    logStreamSnapshot();
}

bool KGDisplaySenderSession::hasVerboseLoggingTimer() const {
    return verboseLoggingTimer_.isActive();
}

void KGDisplaySenderSession::logStreamSnapshot() {
    if (!verboseDisplayLogging_) return;
    const uint32_t virtualID = captureHooks_->virtualDisplayID(*this);
    bool online = false;
    for (uint32_t id : captureHooks_->onlineDisplayIDs())
        if (id == virtualID) online = true;
    const KGStreamDiagnostics d = captureHooks_->diagnosticsSnapshot(*this).value_or(KGStreamDiagnostics{});
    logPlain("Lumivane: stream snapshot streaming=" + std::string(isStreaming_ ? "yes" : "no") +
             " fps=" + std::to_string(liveMetrics_->senderFPS()) + " virtualID=" + std::to_string(virtualID) +
             " online=" + (online ? "yes" : "no") + " pendingPackets=" + std::to_string(d.pending) +
             " inFlightEncode=" + std::to_string(d.inFlight) + " ptsSeq=" + std::to_string(d.ptsSeq) +
             " captured=" + std::to_string(d.captured) + " droppedPacing=" + std::to_string(d.droppedPacing) +
             " droppedPre=" + std::to_string(d.droppedPre) + " droppedPost=" + std::to_string(d.droppedPost));
}

} // namespace lumivane
