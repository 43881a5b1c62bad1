#pragma once
#include "platform/AudioCapture.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumivane {

// The sound-only capture beside the picture: no picture capture here carries sound of its own, so
// this is the only sound the receiver gets, on either capture path. When it cannot start or stops
// with an error, the session reports that it does not capture sound (so this computer plays it),
// sends nothing in its place, and tries again after 2, 5 and 10 seconds before giving up. A start
// runs on the capture's own thread and reports back here: nothing on the main thread, the picture
// included, waits for the sound server, however long it takes to answer. Stale work of an earlier
// capture is recognised by the capture epoch. Main thread; the sound buffers arrive on the
// capture's thread.
class KGAuxiliaryAudio {
public:
    static constexpr std::array<double, 3> qelAuxAudioRetryDelays{2.0, 5.0, 10.0};

    struct Host {
        std::function<uint64_t()> captureEpoch;
        // A picture capture is running (either path).
        std::function<bool()> captureRunning;
        // audioEnabled and the "audio-relay" capability.
        std::function<bool()> soundWanted;
        // Each captured buffer, on the capture's thread.
        std::function<void(const AudioSampleBuffer&)> processAudio;
        // qelCapturingAudio changed (the app layer mutes this computer's speakers while it holds).
        std::function<void()> changed;
    };

    explicit KGAuxiliaryAudio(Host host, Clock& clock = Clock::system());
    ~KGAuxiliaryAudio();
    KGAuxiliaryAudio(const KGAuxiliaryAudio&) = delete;
    KGAuxiliaryAudio& operator=(const KGAuxiliaryAudio&) = delete;

    // A picture capture started on `displayID`: the sound of an earlier one ends, retries start
    // afresh, and a start that does not take schedules the first retry.
    void captureStarted(uint32_t displayID, uint64_t epoch);
    // Begins a start; `retry` says whether a retry asked for it (its outcome resets the count or
    // schedules the next one). Returns before the sound server has answered.
    void startAuxiliaryAudioCapture(uint32_t preferredDisplayID, uint64_t epoch, bool retry = false);
    // The capture numbered `stream` (each start takes the next number) stopped with an error.
    void qelAuxAudioStopped(uint64_t epoch, uint64_t stream, const std::string& message);
    void qelScheduleAuxAudioRetry(uint64_t epoch);
    // Teardown and capture restarts: the capture ends and no retry is pending.
    void stop();

    bool qelCapturingAudio() const { return capturing_; }
    // A start has begun and not yet reported back.
    bool qelAuxAudioStarting() const { return starting_ != nullptr; }
    int64_t qelAuxAudioRetries() const { return retries_; }
    uint32_t qelAuxAudioDisplayID() const { return displayID_; }

private:
    void retryFired(uint64_t epoch);
    // The start numbered `number` reported back (no failure: it delivers).
    void startFinished(uint64_t epoch, uint64_t number, bool retry,
                       const std::optional<std::string>& failure);
    // A start ended, taken or not: a first start that did not take schedules the first retry, a
    // retry resets the count or schedules the next.
    void afterStart(uint64_t epoch, bool retry);
    // Said at every failure, the first start's and each retry's.
    void unavailable(const std::string& reason);
    void endStream();
    bool epochCurrent(uint64_t epoch) const { return host_.captureEpoch && host_.captureEpoch() == epoch; }
    bool soundWanted() const { return host_.soundWanted && host_.soundWanted(); }
    bool captureRunning() const { return host_.captureRunning && host_.captureRunning(); }

    Host host_;
    MainTimer retryTimer_;
    std::shared_ptr<AudioCapture> stream_;
    uint64_t streamNumber_ = 0;
    // The start under way and its number; a stop or a newer start lets it go.
    std::shared_ptr<AudioCapture> starting_;
    uint64_t startingNumber_ = 0;
    uint64_t nextStreamNumber_ = 1;
    bool capturing_ = false;
    int64_t retries_ = 0;
    uint32_t displayID_ = 0;
    std::shared_ptr<KGAuxiliaryAudio*> alive_ = std::make_shared<KGAuxiliaryAudio*>(this);
};

} // namespace lumivane
