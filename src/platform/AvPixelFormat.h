#pragma once

#include "platform/VideoFrame.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace lumivane {

// FFmpeg's name for a picture layout of ours.
inline AVPixelFormat avFormat(VideoPixelFormat format) {
    switch (format) {
    case VideoPixelFormat::bgra:
        return AV_PIX_FMT_BGRA;
    case VideoPixelFormat::nv12:
        return AV_PIX_FMT_NV12;
    case VideoPixelFormat::yuv420p:
        return AV_PIX_FMT_YUV420P;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace lumivane
