#pragma once
#include "platform/AudioCapture.h"
#include "platform/AudioResampler.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivane {

// The session's one sound converter: captured buffers in, the wire's 48 kHz s16 stereo
// interleaved bytes out. Built on the first buffer and rebuilt only when the sample rate, the
// channel count or the sample layout changes. Safe from any thread; conversions are serialised.
class RQAudioConverter {
public:
    class LockedConverterState {
    public:
        // The converted bytes, or none when the buffer cannot be converted (dropped silently).
        std::optional<std::vector<uint8_t>> convert(const AudioSampleBuffer& buffer);
        // How many converters were built so far.
        int64_t builds() const;

    private:
        mutable std::mutex lock_;
        std::unique_ptr<AudioResampler> converter_;
        std::optional<AudioStreamDescription> inputFormat_;
        int64_t builds_ = 0;
    };

    LockedConverterState converterState;
};

} // namespace lumivane
