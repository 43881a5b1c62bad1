#include "platform/AudioCapture.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<AudioCapture>& sharedCapture() {
    static ReplaceableShared<AudioCapture> instance([] { return AudioCapture::makeDefault(); });
    return instance;
}
} // namespace

std::shared_ptr<AudioCapture> AudioCapture::makeDefault() {
    return makeInstalledBackend(&PlatformBackends::audioCapture, "AudioCapture");
}
std::shared_ptr<AudioCapture> AudioCapture::shared() {
    return sharedCapture().get();
}
std::shared_ptr<AudioCapture> AudioCapture::replaceShared(std::shared_ptr<AudioCapture> next) {
    return sharedCapture().replace(std::move(next));
}

} // namespace lumivane
