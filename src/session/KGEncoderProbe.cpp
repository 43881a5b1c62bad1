#include "session/KGEncoderProbe.h"

#include "platform/RealtimeEncoderProbe.h"
#include "session/KGDisplayCodecDecision.h"

#include <cstdio>

namespace lumivane::KGEncoderProbe {

namespace {
std::optional<VideoCodec> codecOf(uint32_t codecType) {
    if (codecType == kCodecHEVC) return VideoCodec::hevc;
    if (codecType == kCodecH264) return VideoCodec::h264;
    return std::nullopt;
}
} // namespace

std::string cacheKey(uint32_t codecType, int32_t width, int32_t height) {
    return std::to_string(codecType) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

bool probeHardwareEncoderSupport(uint32_t codecType, int32_t width, int32_t height, int32_t framesPerSecond) {
    const auto codec = codecOf(codecType);
    return codec &&
           RealtimeEncoderProbe::shared().canEncodeInRealTime(*codec, width, height, framesPerSecond);
}

bool canEncode(uint32_t codecType, int32_t width, int32_t height) {
    const auto codec = codecOf(codecType);
    return codec && RealtimeEncoderProbe::shared().canEncode(*codec, width, height);
}

std::string describe(uint32_t codecType, int32_t width, int32_t height) {
    const auto codec = codecOf(codecType);
    if (!codec) return "no encoder";
    const auto figures = RealtimeEncoderProbe::shared().figures(*codec, width, height);
    if (figures.encoder.empty()) return "no encoder";
    if (figures.hardware) return figures.encoder + " (hardware)";
    if (!figures.measuredRate) return figures.encoder + " not measured yet";
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", *figures.measuredRate);
    return figures.encoder + " measured " + rate + " fps" + (figures.measuredHere ? "" : " (stored)");
}

} // namespace lumivane::KGEncoderProbe
