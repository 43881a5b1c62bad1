#include "session/KGAuxiliaryAudio.h"

#include "platform/UnifiedLog.h"
#include "support/QELLog.h"

namespace lumivane {

KGAuxiliaryAudio::KGAuxiliaryAudio(Host host, Clock& clock) : host_(std::move(host)), retryTimer_(clock) {}

KGAuxiliaryAudio::~KGAuxiliaryAudio() {
    alive_.reset();
    if (stream_) stream_->stop();
}

void KGAuxiliaryAudio::captureStarted(uint32_t displayID, uint64_t epoch) {
    retryTimer_.stop();
    endStream();
    retries_ = 0;
    displayID_ = displayID;
    unavailableSaid_ = false;
    startAuxiliaryAudioCapture(displayID, epoch);
    if (epochCurrent(epoch) && soundWanted() && !capturing_) qelScheduleAuxAudioRetry(epoch);
}

void KGAuxiliaryAudio::unavailable(const std::string& reason) {
    if (unavailableSaid_) return;
    unavailableSaid_ = true;
    KGLog::connection().log(LogLevel::error, "capture: auxiliary audio unavailable: " + logSafeText(reason));
}

void KGAuxiliaryAudio::endStream() {
    if (stream_) {
        auto stopped = std::move(stream_);
        stopped->stop();
    }
    if (capturing_) {
        capturing_ = false;
        if (host_.changed) host_.changed();
    }
}

void KGAuxiliaryAudio::startAuxiliaryAudioCapture(uint32_t /*preferredDisplayID*/, uint64_t epoch) {
    // The system's sound has no display of its own here: the one monitor of the default output
    // serves whichever display is captured.
    if (!soundWanted()) return;
    auto stream = host_.makeCapture ? host_.makeCapture() : AudioCapture::makeDefault();
    if (!stream) {
        unavailable("no sound capture");
        return;
    }
    std::weak_ptr<KGAuxiliaryAudio*> weak = alive_;
    auto process = host_.processAudio;
    const uint64_t number = nextStreamNumber_++;
    auto onAudio = [process](const AudioSampleBuffer& buffer) {
        if (process) process(buffer);
    };
    auto onError = [weak, epoch, number](const std::string& message) {
        logPlain("Lumivane: auxiliary audio stream stopped: " + message);
        runOnMain([weak, epoch, number, message] {
            if (auto self = weak.lock()) (*self)->qelAuxAudioStopped(epoch, number, message);
        });
    };
    std::string error;
    if (!stream->start(onAudio, onError, &error)) {
        unavailable(error);
        return;
    }
    if (!epochCurrent(epoch)) {
        stream->stop();
        return;
    }
    if (stream_) stream_->stop();
    stream_ = std::move(stream);
    streamNumber_ = number;
    capturing_ = true;
    unavailableSaid_ = false;
    KGLog::connection().log("capture: auxiliary audio stream active beside direct video");
    if (host_.changed) host_.changed();
}

void KGAuxiliaryAudio::qelAuxAudioStopped(uint64_t epoch, uint64_t stream, const std::string& message) {
    if (!stream_ || stream != streamNumber_ || !captureRunning() || !epochCurrent(epoch)) return;
    auto stopped = std::move(stream_);
    stopped->stop();
    capturing_ = false;
    if (host_.changed) host_.changed();
    QELLog::note("[qel] capture: the sound stream beside the direct picture stopped (" +
                 logSafeText(message) + "); this computer plays the sound until it is back");
    qelScheduleAuxAudioRetry(epoch);
}

void KGAuxiliaryAudio::qelScheduleAuxAudioRetry(uint64_t epoch) {
    if (retries_ > 2) {
        QELLog::note("[qel] capture: the sound stream did not come back; choose Sound › Only on the receiver "
                     "again to retry");
        return;
    }
    const double delay = qelAuxAudioRetryDelays[size_t(retries_)];
    ++retries_;
    std::weak_ptr<KGAuxiliaryAudio*> weak = alive_;
    retryTimer_.startOnce(std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(delay)),
                          [weak, epoch] {
                              if (auto self = weak.lock()) (*self)->retryFired(epoch);
                          });
}

void KGAuxiliaryAudio::retryFired(uint64_t epoch) {
    if (!epochCurrent(epoch) || !captureRunning() || !soundWanted() || capturing_) return;
    startAuxiliaryAudioCapture(displayID_, epoch);
    if (!epochCurrent(epoch)) return;
    if (capturing_) {
        retries_ = 0;
        QELLog::note("[qel] capture: the sound stream beside the direct picture is back");
    } else {
        qelScheduleAuxAudioRetry(epoch);
    }
}

void KGAuxiliaryAudio::stop() {
    retryTimer_.stop();
    endStream();
}

} // namespace lumivane
