#include "platform/OutputMuteControl.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {

ReplaceableShared<OutputMuteControl>& sharedOutputMuteControl() {
    static ReplaceableShared<OutputMuteControl> shared(
        [] { return makeInstalledBackend(&PlatformBackends::outputMute, "OutputMuteControl"); });
    return shared;
}

} // namespace

std::shared_ptr<OutputMuteControl> OutputMuteControl::shared() {
    return sharedOutputMuteControl().get();
}

std::shared_ptr<OutputMuteControl> OutputMuteControl::setShared(std::shared_ptr<OutputMuteControl> control) {
    return sharedOutputMuteControl().replace(std::move(control));
}

} // namespace lumivane
