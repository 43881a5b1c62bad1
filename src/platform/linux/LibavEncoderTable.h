#pragma once
#include "platform/VideoEncoder.h"

extern "C" {
struct AVCodecContext;
struct AVDictionary;
}

namespace lumivane {

// One libavcodec encoder the factory may use for a codec, hardware first.
struct LibavEncoderChoice {
    VideoCodec codec;
    const char* name;       // libavcodec encoder name
    bool hardware;          // needs a VAAPI device and surfaces
    VideoPixelFormat input; // what it reads without converting
};

// The encoders tried for a codec, in order: VAAPI, then the software encoder.
std::span<const LibavEncoderChoice> libavEncoderChoices(VideoCodec codec);

// Fills the context and the open options from the settings, the codec's Main profile and the
// zero-latency options of the encoder (no B-frames, no lookahead, no frame threads, slices on
// every core). The caller sets the pixel format and the hardware frames.
void configureLibavEncoder(const LibavEncoderChoice& choice, const VideoEncoderSettings& settings,
                           AVCodecContext* context, AVDictionary** options);

} // namespace lumivane
