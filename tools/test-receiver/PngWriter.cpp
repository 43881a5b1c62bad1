#include "PngWriter.h"

#include "platform/AtomicFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace lumivane::testreceiver::PngWriter {
namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

} // namespace

std::optional<std::vector<uint8_t>> encode(const AVFrame& frame, std::string& error) {
    std::unique_ptr<SwsContext, SwsFree> scaler(
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height,
                       AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
    std::unique_ptr<AVFrame, FrameFree> rgb(av_frame_alloc());
    if (!scaler || !rgb) {
        error = "no conversion to RGB for this picture";
        return std::nullopt;
    }
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = frame.width;
    rgb->height = frame.height;
    if (av_frame_get_buffer(rgb.get(), 0) < 0) {
        error = "out of memory for the RGB picture";
        return std::nullopt;
    }
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, rgb->data, rgb->linesize);

    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    std::unique_ptr<AVCodecContext, CodecContextFree> context(png ? avcodec_alloc_context3(png) : nullptr);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!context || !packet) {
        error = "no PNG encoder";
        return std::nullopt;
    }
    context->width = frame.width;
    context->height = frame.height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = AVRational{1, 1};
    if (avcodec_open2(context.get(), png, nullptr) < 0 || avcodec_send_frame(context.get(), rgb.get()) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0) {
        error = "PNG encoding failed";
        return std::nullopt;
    }
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

bool write(const AVFrame& frame, const std::filesystem::path& path, std::string& error) {
    auto bytes = encode(frame, error);
    if (!bytes) return false;
    return writeFileAtomically(path, *bytes, 0644, &error);
}

} // namespace lumivane::testreceiver::PngWriter
