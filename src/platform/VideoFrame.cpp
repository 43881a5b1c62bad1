#include "platform/VideoFrame.h"

#include "platform/AvPixelFormat.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace lumivane {

const char* videoPixelFormatName(VideoPixelFormat format) {
    switch (format) {
    case VideoPixelFormat::bgra:
        return "BGRA";
    case VideoPixelFormat::nv12:
        return "NV12";
    case VideoPixelFormat::yuv420p:
        return "YUV420P";
    }
    return "?";
}

int VideoFrame::width() const {
    return picture ? picture->width : 0;
}

int VideoFrame::height() const {
    return picture ? picture->height : 0;
}

VideoPixelFormat VideoFrame::format() const {
    if (picture && picture->format == AV_PIX_FMT_BGRA) return VideoPixelFormat::bgra;
    if (picture && picture->format == AV_PIX_FMT_YUV420P) return VideoPixelFormat::yuv420p;
    return VideoPixelFormat::nv12;
}

std::shared_ptr<AVFrame> makeVideoPicture(int width, int height, VideoPixelFormat format) {
    if (width <= 0 || height <= 0) return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = avFormat(format);
    if (av_frame_get_buffer(frame, 64) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    return std::shared_ptr<AVFrame>(frame, [](AVFrame* f) { av_frame_free(&f); });
}

} // namespace lumivane
