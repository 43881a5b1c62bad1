#include "platform/linux/LibavEncoderTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <string>
#include <thread>

namespace lumivane {

namespace {

// clang-format off
constexpr LibavEncoderChoice kChoices[] = {
    {VideoCodec::h264, "h264_vaapi", true,  VideoPixelFormat::nv12},
    {VideoCodec::h264, "libx264",    false, VideoPixelFormat::nv12},
    {VideoCodec::hevc, "hevc_vaapi", true,  VideoPixelFormat::nv12},
    {VideoCodec::hevc, "libx265",    false, VideoPixelFormat::yuv420p},
};

// Per codec: the Main profile, and the software encoder's options. The speed preset follows the
// stream's "prioritise speed" number; the rest keeps every frame out as soon as it is in, so the
// frame-delay number has nothing to allow (no frame ever waits inside the encoder). libx264's
// fastest preset codes without CABAC, which its headers announce as the Constrained Baseline
// subset of Main; every Main decoder reads it.
struct CodecOptions {
    VideoCodec codec;
    int profile;
    const char* profileName;
    const char* fastPreset;
    const char* balancedPreset;
    const char* extraKey;   // private option carrying the encoder's own parameter string
    const char* extraValue;
};
constexpr CodecOptions kCodecOptions[] = {
    {VideoCodec::h264, FF_PROFILE_H264_MAIN, "main", "ultrafast", "superfast",
     "x264-params", "bframes=0:rc-lookahead=0:sync-lookahead=0:scenecut=0"},
    {VideoCodec::hevc, FF_PROFILE_HEVC_MAIN, "main", "ultrafast", "superfast",
     "x265-params", "log-level=error:bframes=0:rc-lookahead=0:frame-threads=1:scenecut=0:wpp=1"},
};
// clang-format on

const CodecOptions& optionsFor(VideoCodec codec) {
    return codec == VideoCodec::hevc ? kCodecOptions[1] : kCodecOptions[0];
}

} // namespace

std::span<const LibavEncoderChoice> libavEncoderChoices(VideoCodec codec) {
    return codec == VideoCodec::hevc ? std::span(kChoices + 2, 2) : std::span(kChoices, 2);
}

void configureLibavEncoder(const LibavEncoderChoice& choice, const VideoEncoderSettings& settings,
                           AVCodecContext* context, AVDictionary** options) {
    const auto& codecOptions = optionsFor(choice.codec);
    const int fps = std::max(1, settings.framesPerSecond);
    context->width = settings.width;
    context->height = settings.height;
    context->time_base = AVRational{1, fps};
    context->framerate = AVRational{fps, 1};
    context->bit_rate = settings.averageBitRate;
    context->gop_size = std::max(1, std::min(settings.maxKeyFrameInterval,
                                             fps * std::max(1, settings.maxKeyFrameIntervalDurationSeconds)));
    context->max_b_frames = 0;
    context->profile = codecOptions.profile;
    // Parameter sets go to the global header only; frames carry none in-band.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_LOW_DELAY;

    if (choice.hardware) {
        // One frame in, one frame out: no surfaces waiting inside the driver.
        av_dict_set(options, "async_depth", "1", 0);
        return;
    }
    const unsigned cores = unsigned(usableCoreCount());
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = int(cores);
    av_dict_set(options, "preset",
                settings.prioritizeEncodingSpeed ? codecOptions.fastPreset : codecOptions.balancedPreset, 0);
    av_dict_set(options, "tune", "zerolatency", 0);
    av_dict_set(options, "profile", codecOptions.profileName, 0);
    av_dict_set(options, "forced-idr", "1", 0);
    std::string extra = codecOptions.extraValue;
    if (choice.codec == VideoCodec::hevc) extra += ":pools=" + std::to_string(cores);
    av_dict_set(options, codecOptions.extraKey, extra.c_str(), 0);
}

} // namespace lumivane
