#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace lumivane::testreceiver {
namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void appendUnit(std::vector<uint8_t>& out, std::span<const uint8_t> unit) {
    static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), unit.begin(), unit.end());
}

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

const char* videoCodecName(VideoCodec codec) {
    return codec == VideoCodec::hevc ? "HEVC" : "H.264";
}

std::optional<ParameterSets> ParameterSets::parse(std::span<const uint8_t> payload, std::string& error) {
    if (payload.size() < 2) {
        error = "parameter sets shorter than their header";
        return std::nullopt;
    }
    ParameterSets sets;
    if (payload[0] == 1) {
        sets.codec = VideoCodec::h264;
    } else if (payload[0] == 2) {
        sets.codec = VideoCodec::hevc;
    } else {
        error = "parameter sets with unknown codec " + std::to_string(payload[0]);
        return std::nullopt;
    }
    const size_t counted = payload[1];
    if (counted == 0) {
        error = "parameter sets announcing none";
        return std::nullopt;
    }
    size_t at = 2;
    while (at < payload.size()) {
        if (sets.units.size() == counted) {
            error = "more parameter sets than counted";
            return std::nullopt;
        }
        if (payload.size() - at < 4) {
            error = "parameter set length cut short";
            return std::nullopt;
        }
        const uint32_t length = be32(payload.data() + at);
        at += 4;
        if (length == 0 || length > payload.size() - at) {
            error = "parameter set of length " + std::to_string(length) + " does not fit";
            return std::nullopt;
        }
        sets.units.emplace_back(payload.begin() + at, payload.begin() + at + length);
        at += length;
    }
    if (sets.units.empty()) {
        error = "parameter sets packet without a set";
        return std::nullopt;
    }
    return sets;
}

std::optional<std::vector<std::span<const uint8_t>>> splitLengthPrefixed(std::span<const uint8_t> payload,
                                                                         std::string& error) {
    std::vector<std::span<const uint8_t>> units;
    size_t at = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 4) {
            error = "frame unit length cut short";
            return std::nullopt;
        }
        const uint32_t length = be32(payload.data() + at);
        at += 4;
        if (length == 0 || length > payload.size() - at) {
            error = "frame unit of length " + std::to_string(length) + " does not fit";
            return std::nullopt;
        }
        units.push_back(payload.subspan(at, length));
        at += length;
    }
    if (units.empty()) {
        error = "empty frame";
        return std::nullopt;
    }
    return units;
}

bool containsKeyPicture(VideoCodec codec, const std::vector<std::span<const uint8_t>>& units) {
    for (auto unit : units) {
        if (codec == VideoCodec::h264) {
            if ((unit[0] & 0x1F) == 5) return true;
        } else {
            const int type = (unit[0] >> 1) & 0x3F;
            if (type >= 16 && type <= 23) return true;
        }
    }
    return false;
}

std::optional<RawFrameHeader> RawFrameHeader::parse(std::span<const uint8_t> payload, std::string& error) {
    if (payload.size() < kSize) {
        error = "raw frame shorter than its header";
        return std::nullopt;
    }
    if (payload[0] != 1) {
        error = "raw frame of unknown version " + std::to_string(payload[0]);
        return std::nullopt;
    }
    RawFrameHeader h{be32(&payload[1]), be32(&payload[5]), be32(&payload[9]), be32(&payload[13])};
    const uint64_t chromaWidth = (uint64_t(h.width) + 1) / 2 * 2;
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide ||
        h.lumaStride < h.width || h.chromaStride < chromaWidth || h.lumaStride > 4 * kMaxSide ||
        h.chromaStride > 4 * kMaxSide) {
        error = "raw frame with impossible size " + std::to_string(h.width) + "x" + std::to_string(h.height);
        return std::nullopt;
    }
    const uint64_t expected =
        kSize + uint64_t(h.lumaStride) * h.height + uint64_t(h.chromaStride) * ((uint64_t(h.height) + 1) / 2);
    if (expected != payload.size()) {
        error =
            "raw frame of " + std::to_string(payload.size()) + " bytes, expected " + std::to_string(expected);
        return std::nullopt;
    }
    return h;
}

VideoDecoder::VideoDecoder(FrameHandler onFrame) : onFrame_(std::move(onFrame)) {}

VideoDecoder::~VideoDecoder() {
    close();
}

void VideoDecoder::close() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    codec_.reset();
}

bool VideoDecoder::setParameterSets(const ParameterSets& sets, std::string& error) {
    pendingSets_.clear();
    for (const auto& unit : sets.units)
        appendUnit(pendingSets_, unit);
    if (context_ != nullptr && codec_ == sets.codec) return true;

    close();
    const AVCodec* codec =
        avcodec_find_decoder(sets.codec == VideoCodec::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (codec == nullptr) {
        error = std::string("no ") + videoCodecName(sets.codec) + " decoder";
        return false;
    }
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        close();
        error = "out of memory for the decoder";
        return false;
    }
    // The sender never reorders frames; a picture should come out for every frame that goes in.
    // Slices decode in parallel (the encoders cut every frame into slices); frame threads would
    // hold pictures back.
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->thread_type = FF_THREAD_SLICE;
    context_->thread_count = 0;
    if (int rc = avcodec_open2(context_, codec, nullptr); rc < 0) {
        close();
        error = "decoder did not open: " + averror(rc);
        return false;
    }
    codec_ = sets.codec;
    return true;
}

std::optional<int> VideoDecoder::decodeFrame(const std::vector<std::span<const uint8_t>>& units,
                                             std::string& error) {
    if (context_ == nullptr) {
        error = "frame without a decoder";
        return std::nullopt;
    }
    annexB_.assign(pendingSets_.begin(), pendingSets_.end());
    pendingSets_.clear();
    for (auto unit : units)
        appendUnit(annexB_, unit);
    const size_t size = annexB_.size();
    annexB_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);

    av_packet_unref(packet_);
    packet_->data = annexB_.data();
    packet_->size = int(size);
    if (int rc = avcodec_send_packet(context_, packet_); rc < 0 && rc != AVERROR(EAGAIN)) {
        packet_->data = nullptr;
        packet_->size = 0;
        error = "decoder refused the frame: " + averror(rc);
        return std::nullopt;
    }
    packet_->data = nullptr;
    packet_->size = 0;
    int pictures = receiveFrames(error);
    if (pictures < 0) return std::nullopt;
    return pictures;
}

int VideoDecoder::receiveFrames(std::string& error) {
    int pictures = 0;
    while (true) {
        int rc = avcodec_receive_frame(context_, frame_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return pictures;
        if (rc < 0) {
            error = "decoding failed: " + averror(rc);
            return -1;
        }
        ++pictures;
        if (onFrame_) onFrame_(*frame_);
        av_frame_unref(frame_);
    }
}

void VideoDecoder::deliverRaw(const RawFrameHeader& header, std::span<const uint8_t> payload) {
    AVFrame* picture = av_frame_alloc();
    if (picture == nullptr) return;
    picture->format = AV_PIX_FMT_NV12;
    picture->width = int(header.width);
    picture->height = int(header.height);
    // The planes stay in the packet; the handler only reads them.
    auto* luma = const_cast<uint8_t*>(payload.data() + RawFrameHeader::kSize);
    picture->data[0] = luma;
    picture->linesize[0] = int(header.lumaStride);
    picture->data[1] = luma + size_t(header.lumaStride) * header.height;
    picture->linesize[1] = int(header.chromaStride);
    if (onFrame_) onFrame_(*picture);
    av_frame_free(&picture);
}

} // namespace lumivane::testreceiver
