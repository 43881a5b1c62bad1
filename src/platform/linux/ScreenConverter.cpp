#include "platform/linux/ScreenConverter.h"

#include "platform/AvPixelFormat.h"
#include "platform/VideoEncoder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace lumivane {

namespace {
void noFree(void*, uint8_t*) {}

// libswscale's threaded path takes frames and wants buffers behind them; these views lend it
// memory the stream owns (shared memory, pool pictures) without it copying or freeing any.
bool lend(AVFrame* view, uint8_t* memory) {
    av_buffer_unref(&view->buf[0]);
    view->buf[0] = av_buffer_create(memory, 1, noFree, nullptr, 0);
    return view->buf[0] != nullptr;
}
} // namespace

ScreenConverter::ScreenConverter(int sourceWidth, int sourceHeight, int width, int height,
                                 VideoPixelFormat format, bool scalesToFit)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {
    width_ = width;
    height_ = height;
    if (scalesToFit && int64_t(sourceWidth) * height != int64_t(sourceHeight) * width) {
        // Even sizes and offsets keep the 4:2:0 chroma aligned.
        if (int64_t(sourceWidth) * height > int64_t(sourceHeight) * width)
            height_ = std::max(2, int(int64_t(width) * sourceHeight / sourceWidth) & ~1);
        else
            width_ = std::max(2, int(int64_t(height) * sourceWidth / sourceHeight) & ~1);
        x_ = ((width - width_) / 2) & ~1;
        y_ = ((height - height_) / 2) & ~1;
    }
    const bool sameSize = width_ == sourceWidth && height_ == sourceHeight;
    // Half the cores this process may run on (not the machine's): the encoder works beside it.
    const int threads = std::max(1, usableCoreCount() / 2);
    if (sameSize && format != VideoPixelFormat::bgra) {
        direct_ = std::make_unique<BgrxToYuv>(threads);
        return;
    }
    context_ = sws_alloc_context();
    source_ = av_frame_alloc();
    target_ = av_frame_alloc();
    if (!context_ || !source_ || !target_) return;
    av_opt_set_int(context_, "srcw", sourceWidth, 0);
    av_opt_set_int(context_, "srch", sourceHeight, 0);
    av_opt_set_int(context_, "src_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(context_, "dstw", width_, 0);
    av_opt_set_int(context_, "dsth", height_, 0);
    av_opt_set_int(context_, "dst_format", avFormat(format), 0);
    av_opt_set_int(context_, "sws_flags", sameSize ? SWS_POINT : SWS_FAST_BILINEAR, 0);
    av_opt_set_int(context_, "threads", threads, 0);
    if (sws_init_context(context_, nullptr, nullptr) < 0) {
        sws_freeContext(context_);
        context_ = nullptr;
    }
    source_->format = AV_PIX_FMT_BGR0;
    source_->width = sourceWidth;
    source_->height = sourceHeight;
    target_->format = avFormat(format);
    target_->width = width_;
    target_->height = height_;
}

ScreenConverter::~ScreenConverter() {
    sws_freeContext(context_);
    av_frame_free(&source_);
    av_frame_free(&target_);
}

bool ScreenConverter::convert(const uint8_t* pixels, int stride, AVFrame& picture,
                              const std::vector<ScreenRect>* parts) {
    if (direct_) {
        if (parts)
            direct_->convert(pixels, stride, picture, *parts);
        else
            direct_->convert(pixels, stride, picture);
        return true;
    }
    if (!context_) return false;
    source_->data[0] = const_cast<uint8_t*>(pixels);
    source_->linesize[0] = stride;
    for (int plane = 0; plane < 4; ++plane) {
        target_->linesize[plane] = picture.linesize[plane];
        target_->data[plane] = picture.data[plane];
    }
    if (x_ || y_) {
        switch (picture.format) {
        case AV_PIX_FMT_BGRA:
            target_->data[0] += size_t(y_) * size_t(picture.linesize[0]) + size_t(x_) * 4;
            break;
        case AV_PIX_FMT_NV12:
            target_->data[0] += size_t(y_) * size_t(picture.linesize[0]) + size_t(x_);
            target_->data[1] += size_t(y_ / 2) * size_t(picture.linesize[1]) + size_t(x_);
            break;
        default:
            target_->data[0] += size_t(y_) * size_t(picture.linesize[0]) + size_t(x_);
            for (int plane = 1; plane < 3; ++plane)
                target_->data[plane] += size_t(y_ / 2) * size_t(picture.linesize[plane]) + size_t(x_ / 2);
        }
    }
    if (!lend(source_, source_->data[0]) || !lend(target_, target_->data[0])) return false;
    const int rc = sws_scale_frame(context_, target_, source_);
    return rc >= 0;
}

} // namespace lumivane
