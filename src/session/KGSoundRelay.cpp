#include "session/KGSoundRelay.h"

#include "link/KGMonitorProtocol.h"

namespace lumivane {

void KGSoundRelay::processAudio(const AudioSampleBuffer& buffer) {
    if (!host_.audioEnabled || !host_.audioEnabled() || !host_.audioAddonAvailable ||
        !host_.audioAddonAvailable())
        return;
    auto bytes = audioConverter_.converterState.convert(buffer);
    if (!bytes) return;
    auto packet = KGMonitorProtocol::makePacket(KGMonitorPacketType::audio, *bytes);
    auto link = host_.link ? host_.link() : nullptr;
    if (!link) return;
    link->send(std::move(packet), NetContentContext::defaultMessage, true, NetSendCompletion::idempotent());
}

} // namespace lumivane
