#include "platform/ScreenCapture.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<ScreenCapture>& currentCapture() {
    static ReplaceableShared<ScreenCapture> instance(
        [] { return makeInstalledBackend(&PlatformBackends::screenCapture, "ScreenCapture"); });
    return instance;
}
} // namespace

std::shared_ptr<ScreenCapture> ScreenCapture::current() {
    return currentCapture().get();
}

std::shared_ptr<ScreenCapture> ScreenCapture::setCurrent(std::shared_ptr<ScreenCapture> capture) {
    return currentCapture().replace(std::move(capture));
}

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
