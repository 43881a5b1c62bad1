#include "platform/linux/LibavVideoEncoderFactory.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/LibavVideoEncoder.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cstring>

namespace lumivane {

namespace {

ReplaceableShared<VideoEncoderFactory>& currentFactory() {
    static ReplaceableShared<VideoEncoderFactory> instance(
        [] { return std::make_shared<LibavVideoEncoderFactory>(); });
    return instance;
}

// A mid-grey picture with a few edges, so the encoder has real work for its one test frame.
bool encodesTestFrame(LibavEncoderSession& session, const VideoEncoderSettings& settings) {
    auto picture = makeVideoPicture(settings.width, settings.height, session.choice().input);
    if (!picture) return false;
    for (int plane = 0; plane < 3 && picture->data[plane]; ++plane) {
        const int rows = plane == 0 ? settings.height : settings.height / 2;
        for (int row = 0; row < rows; ++row)
            std::memset(picture->data[plane] + size_t(row) * size_t(picture->linesize[plane]),
                        plane == 0 ? (row / 16 % 2 ? 180 : 60) : 128, size_t(picture->linesize[plane]));
    }
    std::string error;
    auto packets = session.encode(*picture, true, 0, error);
    return !packets.empty() && packets.front()->size > 0;
}

} // namespace

std::shared_ptr<VideoEncoderFactory> VideoEncoderFactory::current() {
    return currentFactory().get();
}

std::shared_ptr<VideoEncoderFactory>
VideoEncoderFactory::setCurrent(std::shared_ptr<VideoEncoderFactory> factory) {
    return currentFactory().replace(std::move(factory));
}

LibavVideoEncoderFactory::LibavVideoEncoderFactory() {
    // Encoders say why they fail through our errors; their banners and a probe's missing VAAPI
    // device stay out of the log, unless the program chose its own level.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
    });
}

std::string LibavVideoEncoderFactory::cacheKey(VideoCodec codec, int width, int height) {
    return std::to_string(videoCodecType(codec)) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

bool LibavVideoEncoderFactory::isMissing(VideoCodec codec) {
    std::lock_guard lock(mutex_);
    return missing_[codec == VideoCodec::hevc];
}

void LibavVideoEncoderFactory::setCodecMissing(VideoCodec codec, bool missing) {
    std::lock_guard lock(mutex_);
    missing_[codec == VideoCodec::hevc] = missing;
}

std::optional<LibavEncoderChoice>
LibavVideoEncoderFactory::workingChoice(const VideoEncoderSettings& settings) {
    const auto key = cacheKey(settings.codec, settings.width, settings.height);
    {
        std::lock_guard lock(mutex_);
        if (auto found = choices_.find(key); found != choices_.end()) return found->second;
    }
    std::optional<LibavEncoderChoice> working;
    for (const auto& choice : libavEncoderChoices(settings.codec)) {
        std::string error;
        auto session = LibavEncoderSession::open(choice, settings, error);
        if (session && encodesTestFrame(*session, settings)) {
            working = choice;
            break;
        }
    }
    std::lock_guard lock(mutex_);
    return choices_.emplace(key, working).first->second;
}

bool LibavVideoEncoderFactory::canEncode(VideoCodec codec, int width, int height) {
    if (isMissing(codec)) return false;
    VideoEncoderSettings settings;
    settings.codec = codec;
    settings.width = width;
    settings.height = height;
    return workingChoice(settings).has_value();
}

std::string LibavVideoEncoderFactory::encoderName(VideoCodec codec, int width, int height) {
    if (!canEncode(codec, width, height)) return {};
    VideoEncoderSettings settings;
    settings.codec = codec;
    settings.width = width;
    settings.height = height;
    return workingChoice(settings)->name;
}

std::unique_ptr<VideoEncoder> LibavVideoEncoderFactory::makeEncoder(const VideoEncoderSettings& settings,
                                                                    VideoEncoder::OutputHandler onOutput,
                                                                    std::string& error) {
    if (isMissing(settings.codec)) {
        error = std::string("no ") + videoCodecName(settings.codec) + " encoder";
        return nullptr;
    }
    auto choice = workingChoice(settings);
    if (!choice) {
        error = std::string("no ") + videoCodecName(settings.codec) + " encoder works at " +
                std::to_string(settings.width) + "x" + std::to_string(settings.height);
        return nullptr;
    }
    auto session = LibavEncoderSession::open(*choice, settings, error);
    if (!session) return nullptr;
    return std::make_unique<LibavVideoEncoder>(std::move(session), settings, std::move(onOutput));
}

} // namespace lumivane
