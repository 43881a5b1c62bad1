#include "session/KGVideoPipeline.h"

#include "link/KGPacketBufferPool.h"
#include "link/QELSecureLink.h"
#include "platform/UserDefaults.h"
#include "session/KGDisplayCodecDecision.h"
#include "support/KGVideoEncoderSettings.h"
#include "support/QELLog.h"

namespace lumivane {

namespace {

constexpr auto kStatsInterval = std::chrono::seconds(10);
constexpr auto kStatsLeeway = std::chrono::milliseconds(100);
constexpr const char* kFiveK60FallsBehindKey = "qel.fiveK60FallsBehind";

KGHandOverPacer::Duration frameInterval(KGDisplayCapturePreset preset) {
    return std::chrono::nanoseconds(1'000'000'000 / std::max(1, values(preset).framesPerSecond));
}

std::shared_ptr<SerialQueue> pipelineQueue(const std::shared_ptr<SerialQueue>& given) {
    return given ? given : std::make_shared<SerialQueue>("qv.kgmonitor.sender.pipeline");
}

} // namespace

std::shared_ptr<KGVideoPipeline> KGVideoPipeline::make(Configuration configuration) {
    return std::shared_ptr<KGVideoPipeline>(new KGVideoPipeline(std::move(configuration)));
}

KGVideoPipeline::KGVideoPipeline(Configuration configuration)
    : config_(std::move(configuration)), queue_(pipelineQueue(config_.queue)),
      pool_(config_.pool ? config_.pool : KGPacketBufferPool::make()),
      pacer_(KGHandOverPacer::forFrameInterval(frameInterval(config_.preset))), ackSent_(config_.ackSent),
      captureHealth_(KGCaptureHealth::startingAt(queue_->clock().uptimeSeconds())) {}

KGVideoPipeline::~KGVideoPipeline() {
    // Normally stopped on the queue already; an encoder left over must not call back into a
    // pipeline that is going away.
    if (streamStatsTimer_) streamStatsTimer_->cancel();
    if (encoder_) encoder_->stop();
}

bool KGVideoPipeline::startSync() {
    bool started = false;
    queue_->sync([&] { started = start(); });
    return started;
}

void KGVideoPipeline::stopSync() {
    queue_->sync([&] { stop(); });
}

KGVideoPipeline::DiagnosticsSnapshot KGVideoPipeline::diagnosticsSnapshotSync() {
    DiagnosticsSnapshot snapshot;
    queue_->sync([&] { snapshot = diagnosticsSnapshot(); });
    return snapshot;
}

bool KGVideoPipeline::start() {
    if (config_.usesRawNV12) {
        running_ = true;
    } else {
        setupEncoder();
        if (!encoder_) return false;
        running_ = true;
    }
    startStreamStats();
    return running_;
}

void KGVideoPipeline::setupEncoder() {
    if (encoder_) {
        encoder_->stop();
        encoder_.reset();
    }
    const VideoCodec codec = config_.codecType == kCodecHEVC ? VideoCodec::hevc : VideoCodec::h264;
    std::weak_ptr<KGVideoPipeline> weak = weak_from_this();
    auto onOutput = [weak](VideoEncoderOutput output) {
        auto self = weak.lock();
        if (!self) return;
        // Only the hop happens on the encoder's thread; the pipeline stays alive until it ran, and
        // this thread keeps no reference of its own (the last one must not go here: dropping the
        // pipeline stops the encoder, which its own thread cannot do).
        auto queue = self->queue_;
        queue->async([self = std::move(self), output = std::move(output)]() mutable {
            self->encoderOutput(std::move(output));
        });
    };
    std::string error;
    auto factory = config_.encoders ? config_.encoders : VideoEncoderFactory::current();
    auto encoder = factory->makeEncoder(encoderSettings(config_.preset, codec), onOutput, error);
    if (!encoder) {
        KGLog::connection().log("capture: no encoder for " + codecName(config_.codecType) + " at " +
                                sizeAndRate(config_.preset) + ": " + error);
        return;
    }
    std::lock_guard guard(lock_);
    encoderInput_ = encoder->inputFormat();
    encoderName_ = encoder->name();
    encoder_ = std::move(encoder);
}

void KGVideoPipeline::stop() {
    running_ = false;
    readGate_->open();
    pending_.reset();
    ++pendingGeneration_;
    if (streamStatsTimer_) {
        streamStatsTimer_->cancel();
        streamStatsTimer_.reset();
    }
    if (encoder_) {
        encoder_->stop();
        encoder_.reset();
    }
    if (stageLog_ && !stageLog_->flush())
        KGLog::connection().log(std::string("capture: cannot write the frame stages to ") +
                                KGFrameStageLog::kEnvironmentVariable);
}

KGVideoPipeline::DiagnosticsSnapshot KGVideoPipeline::diagnosticsSnapshot() const {
    return {pendingVideoPackets_,     inFlightEncodeFrames_,    displayStreamFrameSequence_,
            capturedFrames_,          droppedByFrameRatePacer_, droppedBeforeEncodeFrames_,
            droppedAfterEncodeFrames_};
}

void KGVideoPipeline::startStreamStats() {
    streamStats_.captured = streamStats_.submitted = streamStats_.encoded = streamStats_.sent = 0;
    streamStats_.samples = streamStats_.behindStreak = 0;
    streamStats_.encodeMilliseconds.assign(QELStreamStats::kRingLength, 0.0);
    streamStatsSince_ = uptime();
    if (streamStatsTimer_) streamStatsTimer_->cancel();
    std::weak_ptr<KGVideoPipeline> weak = weak_from_this();
    streamStatsTimer_ = queue_->makeTimer(kStatsInterval, kStatsLeeway, [weak] {
        if (auto self = weak.lock()) self->statsTimerFired();
    });
}

void KGVideoPipeline::statsTimerFired() {
    if (!running_) return;
    const double now = uptime();
    if (config_.preset == KGDisplayCapturePreset::native5k60Experimental) {
        if (auto verdict = streamStats_.fiveK60Verdict(now - streamStatsSince_)) {
            auto& defaults = UserDefaults::standard();
            if (defaults.boolValue(kFiveK60FallsBehindKey) != verdict) {
                defaults.setBool(kFiveK60FallsBehindKey, *verdict);
                QELLog::note(
                    *verdict
                        ? "[qel] 5K 60: this computer's encoder falls behind; the Picture menu suggests "
                          "Smooth · 4K 60"
                        : "[qel] 5K 60: this computer's encoder keeps up; no suggestion in the Picture menu");
            }
        }
    }
    const std::string text = streamStats_.summary(id(config_.preset), now - streamStatsSince_);
    streamStatsSince_ = now;
    QELLog::note("[qel] " + text);
}

void KGVideoPipeline::markCaptureFrame() {
    ++capturedFrames_;
    ++streamStats_.captured;
    const double now = uptime();
    std::lock_guard guard(lock_);
    captureHealth_.markFrame(now);
}

int64_t KGVideoPipeline::sentFrames() const {
    std::lock_guard guard(lock_);
    return sentFrames_;
}

KGCaptureHealth KGVideoPipeline::captureHealth() const {
    std::lock_guard guard(lock_);
    return captureHealth_;
}

void KGVideoPipeline::observeCaptureStatus(KGCaptureHealth::State state) {
    const double now = uptime();
    std::lock_guard guard(lock_);
    captureHealth_.observe(state, now);
}

VideoPixelFormat KGVideoPipeline::encoderInputFormat() const {
    std::lock_guard guard(lock_);
    return encoderInput_;
}

std::string KGVideoPipeline::encoderName() const {
    std::lock_guard guard(lock_);
    return encoderName_;
}

} // namespace lumivane
