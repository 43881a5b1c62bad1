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
    // Called once on the capture's thread when a running capture stops with an error.
    using Stopped = std::function<void(const std::string& message)>;

    virtual ~AudioCapture() = default;

    // Starts delivering; false with `error` set when the capture cannot begin.
    virtual bool start(Deliver deliver, Stopped stopped, std::string* error) = 0;
    // No delivery runs once stop returns. Safe to call when not running.
    virtual void stop() = 0;
    virtual bool running() const = 0;

    // The process-wide backend: the sound server's monitor source.
    static std::shared_ptr<AudioCapture> shared();
    // Returns the backend it replaces; none brings the default back on the next use.
    static std::shared_ptr<AudioCapture> replaceShared(std::shared_ptr<AudioCapture> next);
    // A fresh default backend, for a second concurrent capture (the side stream).
    static std::shared_ptr<AudioCapture> makeDefault();
};

} // namespace lumivane
