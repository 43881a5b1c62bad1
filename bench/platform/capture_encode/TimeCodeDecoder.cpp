#include "TimeCodeDecoder.h"

#include "platform/CaptureTimeCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace lumivane::bench {

std::vector<TimedReading> readTimeCodes(const std::vector<TimedPicture>& pictures) {
    std::vector<TimedReading> latencies;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 0;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return latencies;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            const int64_t index = frame->best_effort_timestamp;
            auto code =
                CaptureTimeCode::readLuma(frame->data[0], frame->linesize[0], frame->width, frame->height);
            if (code && index >= 0 && size_t(index) < pictures.size()) {
                const int64_t out = pictures[size_t(index)].outMicros & ((int64_t(1) << 48) - 1);
                latencies.push_back({size_t(index), *code, double(out - int64_t(*code)) / 1000.0});
            }
            av_frame_unref(frame);
        }
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& bytes = pictures[i].annexB;
        if (av_new_packet(packet, int(bytes.size())) < 0) break;
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->pts = int64_t(i);
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return latencies;
}

} // namespace lumivane::bench
