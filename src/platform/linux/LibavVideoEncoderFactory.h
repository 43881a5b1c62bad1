#pragma once
#include "platform/VideoEncoder.h"
#include "platform/linux/LibavEncoderTable.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lumivane {

// Makes libavcodec encoders: for each codec the first encoder of its table that opens at the size
// asked for (VAAPI, then libx264 / libx265), a hardware one also encoding a real test frame.
class LibavVideoEncoderFactory final : public VideoEncoderFactory {
public:
    LibavVideoEncoderFactory();
    std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings& settings,
                                              VideoEncoder::OutputHandler onOutput,
                                              std::string& error) override;
    bool canEncode(VideoCodec codec, int width, int height) override;
    std::string encoderName(VideoCodec codec, int width, int height) override;
    std::optional<double> measureRate(const VideoEncoderSettings& settings, int frames,
                                      std::chrono::milliseconds longest,
                                      const std::function<bool()>& stop) override;

    // "1635148593-1920x1080": the codec's four-character code in decimal, the width and height.
    static std::string cacheKey(VideoCodec codec, int width, int height);

private:
    // The first choice that works at the size, remembered per codec and size.
    std::optional<LibavEncoderChoice> workingChoice(const VideoEncoderSettings& settings);

    std::mutex mutex_;
    std::map<std::string, std::optional<LibavEncoderChoice>> choices_;
};

} // namespace lumivane
