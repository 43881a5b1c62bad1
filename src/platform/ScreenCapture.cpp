#include "platform/ScreenCapture.h"

namespace lumivane {

const char* captureFrameStatusName(CaptureFrameStatus status) {
    switch (status) {
    case CaptureFrameStatus::complete:
        return "complete";
    case CaptureFrameStatus::idle:
        return "idle";
    case CaptureFrameStatus::blank:
        return "blank";
    case CaptureFrameStatus::suspended:
        return "suspended";
    case CaptureFrameStatus::started:
        return "started";
    case CaptureFrameStatus::stopped:
        return "stopped";
    }
    return "?";
}

} // namespace lumivane
