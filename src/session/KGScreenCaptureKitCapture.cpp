#include "session/KGScreenCaptureKitCapture.h"

#include "link/KGMonitorRecords.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace lumivane {

namespace {

std::map<std::string, std::string> environmentOf(std::initializer_list<const char*> names) {
    std::map<std::string, std::string> environment;
    for (const char* name : names)
        if (const char* value = std::getenv(name)) environment[name] = value;
    return environment;
}

std::chrono::nanoseconds minimumFrameInterval(KGDisplayCapturePreset preset) {
    using P = KGDisplayCapturePreset;
    if (preset == P::standard1080p || preset == P::standard1440p)
        return std::chrono::nanoseconds(1'000'000'000 / 30);
    if (preset == P::native5k) return std::chrono::nanoseconds(1'000'000'000 / 96);
    return std::chrono::nanoseconds(1'000'000'000 / 120);
}

} // namespace

void KGCaptureDelegate::didOutputScreen(CaptureFrameStatus status, const VideoFrame& frame) {
    const auto state = KGCaptureHealth::fromSampleStatus(status);
    std::lock_guard hold(deliveries_);
    if (onFrameStatus) onFrameStatus(state);
    if (KGCaptureHealth::canContainFrame(state) && frame && onFrame) onFrame(frame);
}

void KGCaptureDelegate::didOutputAudio(const CapturedAudio& audio) {
    std::lock_guard hold(deliveries_);
    if (onAudio) onAudio(audio);
}

void KGCaptureDelegate::didStopWithError(const std::string& error) {
    std::lock_guard hold(deliveries_);
    if (onError) onError(error);
}

void KGCaptureDelegate::detach() {
    std::lock_guard hold(deliveries_);
    onFrame = nullptr;
    onFrameStatus = nullptr;
    onAudio = nullptr;
    onError = nullptr;
}

ScreenCaptureOutput KGCaptureDelegate::output(std::shared_ptr<SerialQueue> queue, bool withAudio) {
    std::weak_ptr<KGCaptureDelegate> weak = weak_from_this();
    ScreenCaptureOutput output;
    output.queue = std::move(queue);
    output.onFrame = [weak](CaptureFrameStatus status, const VideoFrame& frame) {
        if (auto self = weak.lock()) self->didOutputScreen(status, frame);
    };
    if (withAudio)
        output.onAudio = [weak](const CapturedAudio& audio) {
            if (auto self = weak.lock()) self->didOutputAudio(audio);
        };
    output.onStopWithError = [weak](const std::string& error) {
        if (auto self = weak.lock()) self->didStopWithError(error);
    };
    return output;
}

ScreenCaptureConfiguration screenCaptureKitConfiguration(const KGScreenCaptureKitRequest& request) {
    const auto& v = values(request.preset);
    ScreenCaptureConfiguration config;
    config.display = request.display;
    config.width = v.width;
    config.height = v.height;
    config.minimumFrameInterval = minimumFrameInterval(request.preset);
    config.queueDepth = queueDepth(request.preset);
    config.pixelFormat = request.rawNV12 ? VideoPixelFormat::nv12
                         : request.bgra  ? VideoPixelFormat::bgra
                                         : request.yuvFormat;
    config.showsCursor = !request.hidesPointer;
    config.scalesToFit = true;
    config.capturesAudio = request.capturesAudio;
    config.style = CaptureStreamStyle::screenCaptureKit;
    return config;
}

bool qelSCKUsesBGRA(const std::map<std::string, std::string>& environment) {
    auto it = environment.find("QEL_SCK_BGRA");
    return it != environment.end() && it->second == "1";
}

bool qelSCKUsesBGRA() {
    return qelSCKUsesBGRA(environmentOf({"QEL_SCK_BGRA"}));
}

bool rawNV12Enabled(const KGMonitorDisplayProfile& profile,
                    const std::map<std::string, std::string>& environment) {
    if (profile.supportsRawNV12 != true) return false;
    auto it = environment.find("RAW");
    if (it == environment.end()) return false;
    std::string value = it->second;
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return value == "1" || value == "true";
}

bool rawNV12Enabled(const KGMonitorDisplayProfile& profile) {
    return rawNV12Enabled(profile, environmentOf({"RAW"}));
}

KGDisplaySenderStatusState captureErrorStatus(const std::string& description, const std::string& formatted) {
    static const std::string kNoDisplay = "no virtual SCDisplay available";
    if (description.compare(0, kNoDisplay.size(), kNoDisplay) == 0)
        return KGDisplaySenderStatusState::noShareableDisplay(description);
    return KGDisplaySenderStatusState::captureDesktopError(formatted);
}

} // namespace lumivane
