#pragma once
#include "platform/VideoEncoder.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumivane {

// Whether this machine can encode a codec at a size in real time: a hardware (VAAPI) encoder can;
// a software encoder can when a short measured run at the size (about 30 moving pictures with the
// pipeline's settings) sustains the stream's rate with a margin of a quarter. The runs happen one
// after another on a worker thread of the probe's own (two at once would each slow the other),
// once per codec and size in a process; the answers never wait for them:
// until it ends they come from the last run's figure, kept per machine (CPU model, core count and
// encoder library versions) in the user's cache folder; without one, H.264 counts as real time and
// HEVC does not (the software HEVC encoder is the slow one). A run never shares the cores with a
// stream encoded in software: it waits while one is live, and one that starts during a run ends
// the run, which is done again once no stream is live. Safe from any thread.
class RealtimeEncoderProbe {
public:
    static constexpr double kMargin = 1.25;
    static constexpr int kFrames = 30;
    // The highest rate of any stream (frames a second).
    static constexpr int kFastestRate = 60;

    struct Options {
        // Absent: the process-wide encoder service.
        std::shared_ptr<VideoEncoderFactory> encoders;
        // Absent: "encoder-rates.json" in the user's cache folder.
        std::optional<std::filesystem::path> store;
        // Absent: this machine's.
        std::optional<std::string> machine;
        int frames = kFrames;
        // Whether a stream is encoded in software now. Absent: any LiveSoftwareStream in the process.
        std::function<bool()> streaming;
    };

    // What is known of one codec at one size.
    struct Figures {
        std::string encoder; // empty: none works
        bool hardware = false;
        std::optional<double> measuredRate; // frames a second of the run, this process's or stored
        bool measuredHere = false;          // the figure is this process's own run
        bool running = false;               // a run is under way
    };

    RealtimeEncoderProbe();
    explicit RealtimeEncoderProbe(Options options);
    ~RealtimeEncoderProbe();
    RealtimeEncoderProbe(const RealtimeEncoderProbe&) = delete;
    RealtimeEncoderProbe& operator=(const RealtimeEncoderProbe&) = delete;

    // The answer for a stream at `framesPerSecond`; starts this process's run when none ran yet.
    bool canEncodeInRealTime(VideoCodec codec, int width, int height, int framesPerSecond);
    // Whether any encoder for the codec works at the size, in real time or not.
    bool canEncode(VideoCodec codec, int width, int height);
    // Also starts the run.
    Figures figures(VideoCodec codec, int width, int height);
    // How many runs this probe started.
    int runsStarted() const { return runsStarted_.load(); }

    // "CPU model | cores | libavcodec version": what the stored figures hold for.
    static std::string thisMachine();
    static std::filesystem::path defaultStore();
    static RealtimeEncoderProbe& shared();

private:
    struct Entry {
        bool started = false, done = false;
        std::optional<double> rate;
    };
    std::shared_ptr<VideoEncoderFactory> encoders() const;
    Figures figuresLocked(VideoCodec codec, int width, int height, std::unique_lock<std::mutex>& lock);
    struct Run {
        VideoCodec codec;
        int width, height;
        std::string key;
    };
    // Under the lock.
    void startRun(Run run);
    void work();
    bool streaming() const;
    // False when a stream started during the run, which was given up.
    bool measure(const Run& run);
    std::optional<double> storedRate(const std::string& key);
    void storeRate(const std::string& key, const std::string& encoder, double rate);

    Options options_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::optional<std::map<std::string, double>> stored_; // read once
    std::deque<Run> queued_;
    std::thread worker_;
    bool working_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> runsStarted_{0};
};

} // namespace lumivane
