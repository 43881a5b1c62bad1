#pragma once
#include "platform/AudioCapture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace lumivane {

// A sine tone in place of the system's sound: a source of known frames for tests, and the demo's
// sound when it is asked for one (--tone). Never the program's.
class ToneAudioCapture final : public AudioCapture {
public:
    struct Options {
        AudioStreamDescription description{48000, 2, AudioSampleFormat::float32, true};
        int64_t framesPerBuffer = 480;
        double frequency = 440;
        double amplitude = 0.25;
        // Paced: one buffer per buffer's duration, as a sound card delivers. Unpaced: as fast as
        // the receiver of the buffers takes them.
        bool paced = true;
        // Stop delivering (quietly) after this many frames.
        std::optional<int64_t> totalFrames;
    };

    ToneAudioCapture() : ToneAudioCapture(Options{}) {}
    explicit ToneAudioCapture(Options options) : options_(options) {}
    ~ToneAudioCapture() override { stop(); }

    void start(Deliver deliver, Started started, Stopped stopped) override;
    void stop() override;
    bool running() const override { return running_; }

    // Waits until the frame limit has been delivered; false on time-out or without a limit.
    bool waitUntilDone(std::chrono::milliseconds timeout);
    int64_t framesDelivered() const { return delivered_; }
    // Ends the running capture as a sound server going away would.
    void failNow(const std::string& message);

    // One buffer of the tone starting at frame `first`.
    static AudioSampleBuffer makeBuffer(const Options& options, int64_t first, int64_t frames);

private:
    void run(Deliver deliver, Started started, Stopped stopped);

    Options options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::optional<std::string> failure_;
    std::atomic<int64_t> delivered_{0};
    bool done_ = false;
};

} // namespace lumivane
