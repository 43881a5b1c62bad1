#include "session/KGVideoPackets.h"

#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"
#include "link/KGPacketBufferPool.h"
#include "session/KGDisplayCodecDecision.h"

#include <limits>

namespace lumivane::KGVideoPackets {

namespace {

void appendBE32(std::vector<uint8_t>& bytes, uint32_t value) {
    const uint8_t be[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    bytes.insert(bytes.end(), be, be + 4);
}

} // namespace

std::optional<std::vector<uint8_t>> acknowledgement(const std::string& displayName, uint32_t displayID) {
    auto text = KGMonitorCreateSessionAck{true, displayName, displayID}.encode();
    if (!text) return std::nullopt;
    return KGMonitorProtocol::makePacket(KGMonitorPacketType::createSessionAck, *text);
}

std::optional<std::vector<uint8_t>> parameterSets(uint32_t codecType, size_t reportedCount,
                                                  const ParameterSetAt& setAt) {
    std::vector<uint8_t> payload{uint8_t(codecType == kCodecHEVC ? 2 : 1), 0};
    size_t kept = 0;
    for (size_t index = 0; index < reportedCount && kept < 255; ++index) {
        auto set = setAt ? setAt(index) : std::nullopt;
        if (!set || set->size() > std::numeric_limits<uint32_t>::max()) continue;
        appendBE32(payload, static_cast<uint32_t>(set->size()));
        payload.insert(payload.end(), set->begin(), set->end());
        ++kept;
    }
    if (kept == 0) return std::nullopt;
    payload[1] = static_cast<uint8_t>(kept);
    return KGMonitorProtocol::makePacket(KGMonitorPacketType::videoParameterSets, payload);
}

std::optional<std::vector<uint8_t>> frame(std::span<const uint8_t> encoded, KGPacketBufferPool* pool) {
    if (encoded.empty() || encoded.size() >= KGMonitorProtocol::kMaxPacketLength) return std::nullopt;
    if (!pool) return KGMonitorProtocol::makePacket(KGMonitorPacketType::videoFrame, encoded);
    std::vector<uint8_t> packet = pool->takePacket(KGMonitorPacketType::videoFrame, encoded.size());
    packet.insert(packet.end(), encoded.begin(), encoded.end());
    return packet;
}

} // namespace lumivane::KGVideoPackets
