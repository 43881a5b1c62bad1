#include "session/RQAudioConverter.h"

#include <cmath>

namespace lumivane {

namespace {
constexpr int kMaxChannels = 16;

// Whether a format can be described at all; the resampler may still refuse it.
bool describable(const AudioStreamDescription& d) {
    return std::isfinite(d.sampleRate) && d.sampleRate > 0 && d.channels >= 1 && d.channels <= kMaxChannels;
}

// A NaN rate differs from everything, itself included.
bool needsRebuild(const std::optional<AudioStreamDescription>& current, const AudioStreamDescription& next) {
    return !current || current->format != next.format || current->interleaved != next.interleaved ||
           !(current->sampleRate == next.sampleRate) || current->channels != next.channels;
}
} // namespace

std::optional<std::vector<uint8_t>>
RQAudioConverter::LockedConverterState::convert(const AudioSampleBuffer& buffer) {
    std::lock_guard lock(lock_);
    if (!buffer.description) return std::nullopt;
    const auto& d = *buffer.description;
    if (needsRebuild(inputFormat_, d)) {
        if (!describable(d)) return std::nullopt;
        inputFormat_ = d;
        converter_ = AudioResampler::make(d);
        ++builds_;
    }
    if (!converter_ || !inputFormat_) return std::nullopt;
    if (buffer.frames < 1) return std::nullopt;
    const size_t expectedPlanes = d.interleaved ? 1 : size_t(d.channels);
    if (buffer.planes.size() != expectedPlanes) return std::nullopt;
    const size_t planeBytes =
        size_t(buffer.frames) * size_t(d.bytesPerSample()) * (d.interleaved ? d.channels : 1);
    // A plane shorter than the frame count says is padded with silence; an empty one is dropped.
    std::vector<std::vector<uint8_t>> padded;
    std::vector<const uint8_t*> planes;
    for (const auto& plane : buffer.planes) {
        if (plane.empty()) return std::nullopt;
        if (plane.size() >= planeBytes) {
            planes.push_back(plane.data());
            continue;
        }
        padded.emplace_back(planeBytes, 0);
        std::copy(plane.begin(), plane.end(), padded.back().begin());
        planes.push_back(padded.back().data());
    }
    return converter_->convert(planes, buffer.frames);
}

int64_t RQAudioConverter::LockedConverterState::builds() const {
    std::lock_guard lock(lock_);
    return builds_;
}

} // namespace lumivane
