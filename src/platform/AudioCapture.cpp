#include "platform/AudioCapture.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/PulseAudioCapture.h"

namespace lumivane {

namespace {
ReplaceableShared<AudioCapture>& sharedCapture() {
    static ReplaceableShared<AudioCapture> instance([] { return AudioCapture::makeDefault(); });
    return instance;
}
} // namespace

std::shared_ptr<AudioCapture> AudioCapture::makeDefault() {
    return std::make_shared<PulseAudioCapture>();
}
std::shared_ptr<AudioCapture> AudioCapture::shared() {
    return sharedCapture().get();
}
std::shared_ptr<AudioCapture> AudioCapture::replaceShared(std::shared_ptr<AudioCapture> next) {
    return sharedCapture().replace(std::move(next));
}

} // namespace lumivane
