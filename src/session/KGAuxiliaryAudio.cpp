#include "session/KGAuxiliaryAudio.h"

#include "platform/UnifiedLog.h"
#include "support/QELLog.h"

#include <utility>

namespace lumivane {

KGAuxiliaryAudio::KGAuxiliaryAudio(Host host, Clock& clock) : host_(std::move(host)), retryTimer_(clock) {}

KGAuxiliaryAudio::~KGAuxiliaryAudio() {
    alive_.reset();
    if (starting_) starting_->stop();
    if (stream_) stream_->stop();
}

void KGAuxiliaryAudio::captureStarted(uint32_t displayID, uint64_t epoch) {
    retryTimer_.stop();
    endStream();
    retries_ = 0;
    displayID_ = displayID;
    startAuxiliaryAudioCapture(displayID, epoch);
}

void KGAuxiliaryAudio::unavailable(const std::string& reason) {
    KGLog::connection().log(LogLevel::error, "capture: auxiliary audio unavailable: " + logSafeText(reason));
}

void KGAuxiliaryAudio::endStream() {
    if (starting_) {
        auto abandoned = std::move(starting_);
        abandoned->stop();
    }
    if (stream_) {
        auto stopped = std::move(stream_);
        stopped->stop();
    }
    if (capturing_) {
        capturing_ = false;
        if (host_.changed) host_.changed();
    }
}

void KGAuxiliaryAudio::startAuxiliaryAudioCapture(uint32_t /*preferredDisplayID*/, uint64_t epoch,
                                                  bool retry) {
    // The system's sound has no display of its own here: the one monitor of the default output
    // serves whichever display is captured.
    if (!soundWanted()) return;
    if (starting_) std::exchange(starting_, nullptr)->stop();
    auto stream = AudioCapture::makeDefault();
    if (!stream) {
        unavailable("no sound capture");
        afterStart(epoch, retry);
        return;
    }
    std::weak_ptr<KGAuxiliaryAudio*> weak = alive_;
    auto process = host_.processAudio;
    const uint64_t number = nextStreamNumber_++;
    auto onAudio = [process](const AudioSampleBuffer& buffer) {
        if (process) process(buffer);
    };
    auto onStarted = [weak, epoch, number, retry](const std::optional<std::string>& failure) {
        runOnMain([weak, epoch, number, retry, failure] {
            if (auto self = weak.lock()) (*self)->startFinished(epoch, number, retry, failure);
        });
    };
    auto onError = [weak, epoch, number](const std::string& message) {
        logPlain("Lumivane: auxiliary audio stream stopped: " + message);
        runOnMain([weak, epoch, number, message] {
            if (auto self = weak.lock()) (*self)->qelAuxAudioStopped(epoch, number, message);
        });
    };
    starting_ = stream;
    startingNumber_ = number;
    stream->start(onAudio, onStarted, onError);
}

void KGAuxiliaryAudio::startFinished(uint64_t epoch, uint64_t number, bool retry,
                                     const std::optional<std::string>& failure) {
    // A start let go by a stop or a newer start was stopped then; its report changes nothing.
    if (!starting_ || number != startingNumber_) return;
    auto stream = std::move(starting_);
    if (failure) {
        unavailable(*failure);
    } else if (!epochCurrent(epoch)) {
        stream->stop();
        return;
    } else {
        if (stream_) stream_->stop();
        stream_ = std::move(stream);
        streamNumber_ = number;
        capturing_ = true;
        KGLog::connection().log("capture: auxiliary audio stream active beside direct video");
        if (host_.changed) host_.changed();
    }
    afterStart(epoch, retry);
}

void KGAuxiliaryAudio::afterStart(uint64_t epoch, bool retry) {
    if (!epochCurrent(epoch)) return;
    if (!retry) {
        if (soundWanted() && !capturing_) qelScheduleAuxAudioRetry(epoch);
    } else if (capturing_) {
        retries_ = 0;
        QELLog::note("[qel] capture: the sound stream beside the direct picture is back");
    } else {
        qelScheduleAuxAudioRetry(epoch);
    }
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
    startAuxiliaryAudioCapture(displayID_, epoch, true);
}

void KGAuxiliaryAudio::stop() {
    retryTimer_.stop();
    endStream();
}

} // namespace lumivane
