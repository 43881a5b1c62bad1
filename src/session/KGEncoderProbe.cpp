#include "session/KGEncoderProbe.h"

#include "platform/VideoEncoder.h"
#include "session/KGDisplayCodecDecision.h"

#include <map>
#include <mutex>

namespace lumivane::KGEncoderProbe {

std::string cacheKey(uint32_t codecType, int32_t width, int32_t height) {
    return std::to_string(codecType) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

bool probeHardwareEncoderSupport(uint32_t codecType, int32_t width, int32_t height) {
    static std::mutex mutex;
    static std::map<std::string, bool> cachedHardwareEncoderSupport;
    const std::string key = cacheKey(codecType, width, height);
    {
        std::lock_guard lock(mutex);
        if (auto it = cachedHardwareEncoderSupport.find(key); it != cachedHardwareEncoderSupport.end())
            return it->second;
    }
    bool supported = false;
    if (codecType == kCodecHEVC || codecType == kCodecH264) {
        const auto codec = codecType == kCodecHEVC ? VideoCodec::hevc : VideoCodec::h264;
        supported = VideoEncoderFactory::current()->canEncode(codec, width, height);
    }
    std::lock_guard lock(mutex);
    return cachedHardwareEncoderSupport.emplace(key, supported).first->second;
}

} // namespace lumivane::KGEncoderProbe
