#include "link/KGMonitorProtocol.h"

#include "link/KGMonitorRecords.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace lumivane {

std::string KGMonitorProtocolError::description() const {
    return "invalid packet length " + std::to_string(invalidPacketLength);
}

namespace KGMonitorProtocol {

namespace {

void putBE32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

void appendBE16(std::vector<uint8_t>& out, uint64_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void appendBE32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    putBE32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

// The record's signed fields compared as unsigned, so a negative value is out of range.
bool within(int64_t value, uint64_t lo, uint64_t hi) {
    const auto v = static_cast<uint64_t>(value);
    return v >= lo && v <= hi;
}

bool cursorImageFits(const KGMonitorCursorImage& image) {
    if (!within(image.width, 1, kCursorImageMaxSide) || !within(image.height, 1, kCursorImageMaxSide))
        return false;
    if (!within(image.hotX, 0, static_cast<uint64_t>(image.width)) ||
        !within(image.hotY, 0, static_cast<uint64_t>(image.height)))
        return false;
    if (!within(image.frameWidth, 1, kCursorFrameMaxSide) ||
        !within(image.frameHeight, 1, kCursorFrameMaxSide))
        return false;
    return image.bgra.size() == static_cast<size_t>(image.width * image.height * 4);
}

} // namespace

std::vector<uint8_t> makePacket(KGMonitorPacketType type, std::span<const uint8_t> payload) {
    std::vector<uint8_t> packet;
    // Room for the secure link to seal the packet where it lies, without another copy.
    packet.reserve(kHeaderSize + payload.size() + kSealRoom);
    packet.resize(kHeaderSize);
    putBE32(packet.data(), static_cast<uint32_t>(payload.size() + 1));
    packet[4] = wireByte(type);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

std::vector<uint8_t> makePacket(KGMonitorPacketType type, std::string_view payload) {
    return makePacket(type, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

std::optional<std::vector<uint8_t>> makeCursorImagePacket(const KGMonitorCursorImage& image) {
    if (!cursorImageFits(image)) return std::nullopt;
    std::vector<uint8_t> payload;
    payload.reserve(kCursorImageHeaderSize + image.bgra.size());
    appendBE32(payload, image.id);
    for (int64_t v : {image.width, image.height, image.hotX, image.hotY, image.frameWidth, image.frameHeight})
        appendBE16(payload, static_cast<uint64_t>(v));
    payload.insert(payload.end(), image.bgra.begin(), image.bgra.end());
    return makePacket(KGMonitorPacketType::cursorImage, payload);
}

std::string inputEventText(const KGMonitorInputEvent& event) {
    // Kinds are plain identifiers, for which this is the bare quoted text; anything else is
    // escaped rather than allowed to break the object.
    std::string text = "{\"kind\":";
    text += nlohmann::json(event.kind).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto add = [&text](const char* key, const auto& value) {
        if (!value) return;
        text += ",\"";
        text += key;
        text += "\":";
        text += std::to_string(*value);
    };
    add("dx", event.dx);
    add("dy", event.dy);
    add("scrollX", event.scrollX);
    add("scrollY", event.scrollY);
    add("keyCode", event.keyCode);
    text += '}';
    return text;
}

std::vector<uint8_t> makeInputEventPacket(const KGMonitorInputEvent& event) {
    return makePacket(KGMonitorPacketType::inputEvent, inputEventText(event));
}

std::optional<uint32_t> readBE32(std::span<const uint8_t> bytes, size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    const uint8_t* p = bytes.data() + offset;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

KGMonitorDrainResult drainPacket(KGMonitorReceiveBuffer& buffer) {
    for (;;) {
        const auto bytes = buffer.bytes();
        if (bytes.size() < kHeaderSize) return {};
        const uint32_t length = *readBE32(bytes, 0);
        if (length == 0 || length > kMaxPacketLength) return {.error = KGMonitorProtocolError{length}};
        const size_t total = size_t{length} + 4;
        if (bytes.size() < total) {
            // The length has passed the check above, so the rest of the packet may be waited for
            // in storage of its full size.
            buffer.reserve(total);
            return {};
        }
        const uint8_t typeByte = bytes[4];
        const auto payload = bytes.subspan(kHeaderSize, length - 1);
        buffer.consume(total);
        if (auto type = packetTypeFromByte(typeByte))
            return {.packet = KGMonitorPacket{*type, payload, buffer.sharedStorage()}};
    }
}

} // namespace KGMonitorProtocol

} // namespace lumivane
