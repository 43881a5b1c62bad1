#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivane {

class KGPacketBufferPool;

// The framed video packets of a stream. Frame packets are built in pool buffers (with room for
// sealing) when a pool is given.
namespace KGVideoPackets {

// The create-session acknowledgement (0x12): accepted, with the display's name and id. Absent
// when the record cannot be encoded.
std::optional<std::vector<uint8_t>> acknowledgement(const std::string& displayName, uint32_t displayID);

// One parameter set by index; absent when the encoder's description cannot deliver it.
using ParameterSetAt = std::function<std::optional<std::span<const uint8_t>>(size_t index)>;

// The parameter-sets packet (0x20): codec byte (2 for 'hvc1', 1 for anything else), the number of
// sets that follow, then each as a big-endian 32-bit length and its bytes. Sets that cannot be
// read are left out and not counted, so the count always equals the sets present; absent when
// none can be read (or none is reported).
std::optional<std::vector<uint8_t>> parameterSets(uint32_t codecType, size_t reportedCount,
                                                  const ParameterSetAt& setAt);

// The frame packet (0x21): the encoder's length-prefixed units copied once, unchanged. Absent
// for an empty frame.
std::optional<std::vector<uint8_t>> frame(std::span<const uint8_t> encoded, KGPacketBufferPool* pool);

} // namespace KGVideoPackets

} // namespace lumivane
