#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

enum class AudioSampleFormat { float32, int16 };

// The format of captured sound, in the few fields a converter needs to be rebuilt.
struct AudioStreamDescription {
    double sampleRate = 48000;
    int channels = 2;
    AudioSampleFormat format = AudioSampleFormat::float32;
    bool interleaved = true;

    bool operator==(const AudioStreamDescription&) const = default;
    int bytesPerSample() const { return format == AudioSampleFormat::float32 ? 4 : 2; }
};

// One captured buffer: `frames` frames in `description`, interleaved samples or one plane per
// channel. A buffer without a description stands for one whose format the source could not tell.
struct AudioSampleBuffer {
    std::optional<AudioStreamDescription> description;
    int64_t frames = 0;
    std::vector<std::vector<uint8_t>> planes;
};

// The system's sound as it plays (the monitor of the default output), delivered in buffers on
// the capture's own thread. One capture runs at a time per object.
class AudioCapture {
public:
    using Deliver = std::function<void(const AudioSampleBuffer&)>;
    // Called once for each start, on any thread (the capture's, or at once inside start): no
    // failure when delivery has begun, else why it cannot begin.
    using Started = std::function<void(const std::optional<std::string>& failure)>;
    // Called once on the capture's thread when a running capture stops with an error.
    using Stopped = std::function<void(const std::string& message)>;

    virtual ~AudioCapture() = default;

    // Begins and returns at once: reaching the sound source may take as long as the source takes
    // to answer, and no caller waits for it. `started` tells how it went.
    virtual void start(Deliver deliver, Started started, Stopped stopped) = 0;
    // Ends the capture, or the start still under way, promptly whatever the source does; nothing
    // is delivered or reported once stop returns. Safe to call when not running.
    virtual void stop() = 0;
    // A start is under way, or the capture delivers.
    virtual bool running() const = 0;

    // The process-wide backend: the sound server's monitor source.
    static std::shared_ptr<AudioCapture> shared();
    // Returns the backend it replaces; none brings the default back on the next use.
    static std::shared_ptr<AudioCapture> replaceShared(std::shared_ptr<AudioCapture> next);
    // A fresh default backend, for a second concurrent capture (the side stream).
    static std::shared_ptr<AudioCapture> makeDefault();
};

} // namespace lumivane
