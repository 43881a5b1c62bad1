#include "support/KGVideoEncoderSettings.h"

namespace lumivane {

VideoEncoderSettings encoderSettings(KGDisplayCapturePreset preset, VideoCodec codec) {
    const auto& row = values(preset);
    VideoEncoderSettings settings;
    settings.codec = codec;
    settings.width = row.width;
    settings.height = row.height;
    settings.framesPerSecond = row.framesPerSecond;
    settings.averageBitRate = row.averageBitRate;
    settings.maxKeyFrameInterval = row.maxKeyFrameInterval;
    settings.maxKeyFrameIntervalDurationSeconds = row.maxKeyFrameIntervalDurationSeconds;
    settings.maxFrameDelayCount = row.maxFrameDelayCount;
    settings.prioritizeEncodingSpeed = row.prioritizeEncodingSpeed;
    return settings;
}

} // namespace lumivane
