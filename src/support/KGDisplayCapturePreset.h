#pragma once
#include "support/CMTime.h"
#include "support/RawValueEnum.h"

#include <cstdint>
#include <string>

namespace lumivane {

enum class KGDisplaySenderLanguage;

enum class KGDisplayCapturePreset {
    standard1080p,
    smooth1080p60,
    standard1440p,
    smooth1440p60,
    smooth1800p60,
    crisp2160p60,
    retina4k60,
    native45k60,
    native5k,
    native5k60Experimental,
};

template <> struct EnumCases<KGDisplayCapturePreset> {
    static constexpr std::array<std::pair<KGDisplayCapturePreset, std::string_view>, 10> kCases{{
        {KGDisplayCapturePreset::standard1080p, "standard1080p"},
        {KGDisplayCapturePreset::smooth1080p60, "smooth1080p60"},
        {KGDisplayCapturePreset::standard1440p, "standard1440p"},
        {KGDisplayCapturePreset::smooth1440p60, "smooth1440p60"},
        {KGDisplayCapturePreset::smooth1800p60, "smooth1800p60"},
        {KGDisplayCapturePreset::crisp2160p60, "crisp2160p60"},
        {KGDisplayCapturePreset::retina4k60, "retina4k60"},
        {KGDisplayCapturePreset::native45k60, "native45k60"},
        {KGDisplayCapturePreset::native5k, "native5k"},
        {KGDisplayCapturePreset::native5k60Experimental, "native5k60Experimental"},
    }};
};

// The numbers that belong to one preset: encoded size and rate, the compression settings and the
// capture settings.
struct KGDisplayCapturePresetValues {
    int32_t width;
    int32_t height;
    int32_t framesPerSecond;
    const char* description;
    int64_t averageBitRate;
    int32_t maxKeyFrameInterval;
    int32_t maxKeyFrameIntervalDurationSeconds;
    int32_t maxFrameDelayCount;
    bool prioritizeEncodingSpeed;
    int64_t defaultQueueDepth;
    CMTime directStreamMinimumFrameTime;
};

const KGDisplayCapturePresetValues& values(KGDisplayCapturePreset preset);

inline std::string_view id(KGDisplayCapturePreset preset) {
    return rawValue(preset);
}
std::string description(KGDisplayCapturePreset preset);

// The capture queue depth: the QD environment variable when it holds a whole decimal integer
// (passed on unchecked), else the preset's default. Read on every call.
int64_t queueDepth(KGDisplayCapturePreset preset);

// "1920 × 1080 @ 30"
std::string sizeAndRate(KGDisplayCapturePreset preset);
// Whether the preset has a picture name of its own rather than its size and rate.
bool hasPictureName(KGDisplayCapturePreset preset);
// The menu name of a preset: its picture name (Chinese for chinese, English for the other
// languages), else its size and rate.
std::string pictureName(KGDisplayCapturePreset preset, KGDisplaySenderLanguage language);
// The title shown in the console and the session texts: the picture name followed by the size and
// rate in brackets where the two differ.
std::string detailedTitle(KGDisplayCapturePreset preset, KGDisplaySenderLanguage language);

} // namespace lumivane
