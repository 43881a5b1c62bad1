#pragma once
#include "platform/AudioCapture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct SwrContext;

namespace lumivane {

// Converts captured sound into the wire's one format: 48 kHz, signed 16-bit, two channels,
// interleaved little-endian. Built for one input description; not thread-safe.
class AudioResampler {
public:
    static constexpr int kOutputRate = 48000;
    static constexpr int kOutputChannels = 2;
    static constexpr int kOutputBytesPerFrame = 4;

    // No value when the input description is unusable or libswresample refuses it.
    static std::unique_ptr<AudioResampler> make(const AudioStreamDescription& input);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    const AudioStreamDescription& input() const { return input_; }

    // The converted bytes of `frames` input frames (planes as the description lays them out,
    // each at least frames × bytes per sample [× channels when interleaved]); no value on
    // failure. The output is sized for every frame the resampler can give back, so a lower input
    // rate is never cut; frames the filter still holds come out with the next call.
    std::optional<std::vector<uint8_t>> convert(const std::vector<const uint8_t*>& planes, int64_t frames);

private:
    AudioResampler(const AudioStreamDescription& input, SwrContext* context);

    AudioStreamDescription input_;
    SwrContext* context_ = nullptr;
};

} // namespace lumivane
