#include "EncodedStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <span>
#include <string>

namespace lumivane::testkit {
namespace {

void putBE32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

std::vector<std::span<const uint8_t>> splitAnnexB(const uint8_t* data, size_t size) {
    std::vector<std::span<const uint8_t>> units;
    size_t i = 0, start = std::string::npos;
    auto startCodeAt = [&](size_t at) -> size_t {
        if (at + 3 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) return 3;
        if (at + 4 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 0 && data[at + 3] == 1)
            return 4;
        return 0;
    };
    while (i < size) {
        if (size_t n = startCodeAt(i)) {
            if (start != std::string::npos) units.emplace_back(data + start, i - start);
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos && start < size) units.emplace_back(data + start, size - start);
    return units;
}

bool isParameterSet(TestCodec codec, uint8_t header) {
    if (codec == TestCodec::h264) {
        int type = header & 0x1F;
        return type == 7 || type == 8;
    }
    int type = (header >> 1) & 0x3F;
    return type >= 32 && type <= 34;
}

EncodedFrame toSenderLayout(TestCodec codec, const AVPacket& packet) {
    EncodedFrame out;
    std::vector<uint8_t> sets;
    int setCount = 0;
    for (auto unit : splitAnnexB(packet.data, size_t(packet.size))) {
        if (unit.empty()) continue;
        auto& target = isParameterSet(codec, unit[0]) ? sets : out.frame;
        if (&target == &sets) ++setCount;
        putBE32(target, uint32_t(unit.size()));
        target.insert(target.end(), unit.begin(), unit.end());
    }
    if (setCount > 0) {
        std::vector<uint8_t> payload{uint8_t(codec == TestCodec::h264 ? 1 : 2), uint8_t(setCount)};
        payload.insert(payload.end(), sets.begin(), sets.end());
        out.parameterSets = std::move(payload);
    }
    return out;
}

} // namespace

std::vector<EncodedFrame> encodeTestStream(TestCodec codec, int width, int height, int count, int keyEvery) {
    std::vector<EncodedFrame> frames;
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec == TestCodec::h264 ? "libx264" : "libx265");
    if (!encoder) return frames;
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 30};
    context->framerate = AVRational{30, 1};
    context->gop_size = keyEvery;
    context->max_b_frames = 0;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (codec == TestCodec::hevc) av_opt_set(context->priv_data, "x265-params", "log-level=error", 0);
    if (avcodec_open2(context, encoder, nullptr) < 0) {
        avcodec_free_context(&context);
        return frames;
    }
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    av_frame_get_buffer(picture, 0);
    AVPacket* packet = av_packet_alloc();

    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            frames.push_back(toSenderLayout(codec, *packet));
            av_packet_unref(packet);
        }
    };
    for (int n = 0; n < count; ++n) {
        av_frame_make_writable(picture);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture->data[0][y * picture->linesize[0] + x] = uint8_t(x + y + n * 8);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x)
                    picture->data[p][y * picture->linesize[p] + x] = 128;
        picture->pts = n;
        picture->pict_type = n % keyEvery == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        avcodec_send_frame(context, picture);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return frames;
}

std::vector<uint8_t> rawNv12Payload(uint32_t width, uint32_t height, uint32_t stride, uint8_t y, uint8_t u,
                                    uint8_t v) {
    std::vector<uint8_t> payload{1};
    for (uint32_t value : {width, height, stride, stride})
        putBE32(payload, value);
    payload.insert(payload.end(), size_t(stride) * height, y);
    for (uint32_t row = 0; row < (height + 1) / 2; ++row)
        for (uint32_t x = 0; x < stride / 2; ++x) {
            payload.push_back(u);
            payload.push_back(v);
        }
    return payload;
}

} // namespace lumivane::testkit

// libx265 keeps a few frame-filter buffers past encoder close; that is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
