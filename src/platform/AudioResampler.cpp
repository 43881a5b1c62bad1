#include "platform/AudioResampler.h"

#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace lumivane {

namespace {
constexpr int kMaxInputChannels = 16;

AVSampleFormat sampleFormat(const AudioStreamDescription& d) {
    if (d.format == AudioSampleFormat::float32) return d.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    return d.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
}
} // namespace

std::unique_ptr<AudioResampler> AudioResampler::make(const AudioStreamDescription& input) {
    if (!std::isfinite(input.sampleRate) || input.sampleRate < 1 || input.sampleRate > 768000) return nullptr;
    if (input.channels < 1 || input.channels > kMaxInputChannels) return nullptr;
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, input.channels);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, kOutputChannels);
    SwrContext* context = nullptr;
    int status =
        swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_S16, kOutputRate, &inLayout,
                            sampleFormat(input), static_cast<int>(std::lround(input.sampleRate)), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status < 0 || !context || swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<AudioResampler>(new AudioResampler(input, context));
}

AudioResampler::AudioResampler(const AudioStreamDescription& input, SwrContext* context)
    : input_(input), context_(context) {}

AudioResampler::~AudioResampler() {
    swr_free(&context_);
}

std::optional<std::vector<uint8_t>> AudioResampler::convert(const std::vector<const uint8_t*>& planes,
                                                            int64_t frames) {
    const size_t expectedPlanes = input_.interleaved ? 1 : static_cast<size_t>(input_.channels);
    if (frames < 1 || frames > std::numeric_limits<int>::max() / 4 || planes.size() != expectedPlanes)
        return std::nullopt;
    for (auto* plane : planes)
        if (!plane) return std::nullopt;
    // Room for every frame that can come out: what this input gives at 48 kHz plus what the
    // filter holds back from earlier calls.
    const int capacity = swr_get_out_samples(context_, static_cast<int>(frames));
    if (capacity < 0) return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(capacity) * kOutputBytesPerFrame);
    uint8_t* outPlanes[1] = {out.data()};
    const int produced = swr_convert(context_, outPlanes, capacity,
                                     const_cast<const uint8_t**>(planes.data()), static_cast<int>(frames));
    if (produced < 0) return std::nullopt;
    out.resize(static_cast<size_t>(produced) * kOutputBytesPerFrame);
    return out;
}

} // namespace lumivane
