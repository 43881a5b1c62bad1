#include "platform/linux/LibavVideoEncoderFactory.h"

#include "platform/linux/LibavVideoEncoder.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace lumivane {

namespace {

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

// A screen-like moving picture: still flat tiles, and a band a quarter of the screen wide of
// textured content (as a playing video gives) that moves across and changes with `step`.
void paintMovingPicture(AVFrame& picture, int step) {
    const int width = picture.width, height = picture.height;
    const int band = std::max(16, width / 4), bandLeft = (step * 24) % std::max(1, width);
    for (int row = 0; row < height; ++row) {
        uint8_t* luma = picture.data[0] + size_t(row) * size_t(picture.linesize[0]);
        for (int column = 0; column < width; ++column) {
            const int tile = (column / 64) * 7 + (row / 64) * 13;
            const bool inBand = column >= bandLeft && column < bandLeft + band;
            const int texture = inBand ? ((column / 4) * 7 + (row / 4) * 13 + step * 17) & 63 : 0;
            luma[column] = uint8_t(40 + (tile * 5 + (inBand ? step * 3 : 0)) % 150 + texture);
        }
    }
    const int chromaRows = (height + 1) / 2;
    for (int plane = 1; plane < 3 && picture.data[plane]; ++plane)
        for (int row = 0; row < chromaRows; ++row)
            std::memset(picture.data[plane] + size_t(row) * size_t(picture.linesize[plane]),
                        96 + (row / 32 * 5 * plane) % 64, size_t(picture.linesize[plane]));
}

} // namespace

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
        // A software encoder refuses a size it cannot code when it opens, and coding its first
        // frame takes a second at 5K; a hardware one may open and still fail on its first frame.
        auto session = LibavEncoderSession::open(choice, settings, error);
        if (session && (!choice.hardware || encodesTestFrame(*session, settings))) {
            working = choice;
            break;
        }
    }
    std::lock_guard lock(mutex_);
    return choices_.emplace(key, working).first->second;
}

bool LibavVideoEncoderFactory::canEncode(VideoCodec codec, int width, int height) {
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

std::optional<double> LibavVideoEncoderFactory::measureRate(const VideoEncoderSettings& settings, int frames,
                                                            std::chrono::milliseconds longest,
                                                            const std::function<bool()>& stop) {
    const auto choice = workingChoice(settings);
    if (!choice || frames < 2) return std::nullopt;
    std::string error;
    auto session = LibavEncoderSession::open(*choice, settings, error);
    if (!session) return std::nullopt;
    // Pictures are painted before the clock starts: the run times the encoder alone.
    std::vector<std::shared_ptr<AVFrame>> pictures;
    for (int i = 0; i < 4; ++i) {
        auto picture = makeVideoPicture(settings.width, settings.height, choice->input);
        if (!picture) return std::nullopt;
        paintMovingPicture(*picture, i);
        pictures.push_back(std::move(picture));
    }
    // The first frame (a key frame, and the encoder's own start-up) is not timed; at large sizes
    // it alone takes a second, so a stream that started meanwhile is not kept waiting for it.
    if (stop && stop()) return std::nullopt;
    if (session->encode(*pictures[0], true, 0, error).empty()) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    int encoded = 0;
    std::chrono::duration<double> taken{0};
    while (encoded < frames - 1 && taken < longest) {
        if (stop && stop()) return std::nullopt;
        if (session->encode(*pictures[size_t(encoded + 1) % pictures.size()], false, encoded + 1, error)
                .empty())
            return std::nullopt;
        ++encoded;
        taken = std::chrono::steady_clock::now() - start;
    }
    if (taken.count() <= 0) return std::nullopt;
    return double(encoded) / taken.count();
}

std::unique_ptr<VideoEncoder> LibavVideoEncoderFactory::makeEncoder(const VideoEncoderSettings& settings,
                                                                    VideoEncoder::OutputHandler onOutput,
                                                                    std::string& error) {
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
