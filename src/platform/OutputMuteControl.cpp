#include "platform/OutputMuteControl.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/PulseOutputMuteControl.h"

namespace lumivane {

namespace {

ReplaceableShared<OutputMuteControl>& sharedOutputMuteControl() {
    static ReplaceableShared<OutputMuteControl> shared(
        []() -> std::shared_ptr<OutputMuteControl> { return std::make_shared<PulseOutputMuteControl>(); });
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
