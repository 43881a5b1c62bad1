#pragma once
#include "link/KGMonitorCursorImage.h"
#include "link/KGMonitorPacketType.h"
#include "link/KGMonitorReceiveBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

struct KGMonitorInputEvent;

// A length field outside 1...kMaxPacketLength: the stream is corrupt and cannot be resynchronised.
struct KGMonitorProtocolError {
    uint32_t invalidPacketLength = 0;

    std::string description() const;
    bool operator==(const KGMonitorProtocolError&) const = default;
};

// One packet taken off a receive buffer. `payload` views the buffer's storage, which `storage`
// keeps alive and the buffer never writes over while it is held: the payload is valid and
// unchanged for as long as this packet (or a copy of it) lives.
struct KGMonitorPacket {
    KGMonitorPacketType type;
    std::span<const uint8_t> payload;
    std::shared_ptr<const uint8_t[]> storage;

    std::vector<uint8_t> ownedPayload() const { return {payload.begin(), payload.end()}; }
    // The payload for rewriting where it lies (a sealed record opened in place). The receive
    // buffer made this storage writable and never reads a drained packet's bytes again; only
    // whoever drained the packet may use this, before handing copies of the packet on.
    std::span<uint8_t> writablePayload() const {
        return {const_cast<uint8_t*>(payload.data()), payload.size()};
    }
};

// Outcome of one drainPacket call: a packet, a framing error, or neither (wait for more bytes).
struct KGMonitorDrainResult {
    std::optional<KGMonitorPacket> packet;
    std::optional<KGMonitorProtocolError> error;
};

// The frame every packet travels in: a 4-byte big-endian length counting the type byte and the
// payload, the type byte, then the payload. Stateless; safe from any thread.
namespace KGMonitorProtocol {

inline constexpr size_t kHeaderSize = 5;
inline constexpr uint32_t kMaxPacketLength = 0x4000000;
// How much longer a packet grows when the secure link seals it into a record.
inline constexpr size_t kSealRoom = 17;

inline constexpr int64_t kCursorImageMaxSide = 256;
inline constexpr int64_t kCursorFrameMaxSide = 1024;
inline constexpr size_t kCursorImageHeaderSize = 16;

// One framed packet holding a copy of `payload`, whatever it is. Payloads stay below
// kMaxPacketLength so that a reader accepts them; the writer does not check.
std::vector<uint8_t> makePacket(KGMonitorPacketType type, std::span<const uint8_t> payload);
std::vector<uint8_t> makePacket(KGMonitorPacketType type, std::string_view payload);

// The framed pointer picture, or no value when its sizes, hot spot or pixel count are out of bounds.
std::optional<std::vector<uint8_t>> makeCursorImagePacket(const KGMonitorCursorImage& image);

// The framed input event with its fixed hand-built text: "kind" first, then the optional
// fields that are present in the order dx, dy, scrollX, scrollY, keyCode.
std::vector<uint8_t> makeInputEventPacket(const KGMonitorInputEvent& event);
std::string inputEventText(const KGMonitorInputEvent& event);

// The big-endian 32-bit value at `offset`, or no value when the four bytes are not all there.
std::optional<uint32_t> readBE32(std::span<const uint8_t> bytes, size_t offset);

// Takes the next packet with a known type off the front of `buffer`, silently dropping complete
// packets whose type byte has no case. A bad length is reported as soon as five bytes are
// present and leaves the buffer as it was; a good one of a packet still incomplete has the buffer
// reserve room for all of it.
KGMonitorDrainResult drainPacket(KGMonitorReceiveBuffer& buffer);

} // namespace KGMonitorProtocol

} // namespace lumivane
