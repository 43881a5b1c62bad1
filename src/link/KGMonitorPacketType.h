#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumivane {

// Every packet on the receiver connection carries one of these types. The value is the wire
// byte; code names the case and converts at the edge with wireByte / packetTypeFromByte.
enum class KGMonitorPacketType : uint8_t {
    hello = 0x10,
    displayProfile = 0x11,
    createSessionAck = 0x12,
    uiLanguageUpdate = 0x13,
    videoParameterSets = 0x20,
    videoFrame = 0x21,
    rawFrame = 0x22,
    audio = 0x23,
    heartbeat = 0x30,
    teardown = 0x31,
    cursor = 0x32,
    inputEvent = 0x33,
    inputControlMode = 0x34,
    brightness = 0x35,
    clipboard = 0x36,
    volume = 0x37,
    displayTweaks = 0x38,
    cursorImage = 0x39,
    connectionProbe = 0x40,
    secureHello = 0x50,
    secureReply = 0x51,
    pairRequest = 0x52,
    pairAnswer = 0x53,
    pairA = 0x54,
    pairB = 0x55,
    pairConfirm = 0x56,
    kk1 = 0x57,
    kk2 = 0x58,
    secureFailure = 0x5E,
    sealedRecord = 0x5F,
};

// All cases in declaration order; the position is the case index.
inline constexpr std::array<KGMonitorPacketType, 30> kAllMonitorPacketTypes = {
    KGMonitorPacketType::hello,
    KGMonitorPacketType::displayProfile,
    KGMonitorPacketType::createSessionAck,
    KGMonitorPacketType::uiLanguageUpdate,
    KGMonitorPacketType::videoParameterSets,
    KGMonitorPacketType::videoFrame,
    KGMonitorPacketType::rawFrame,
    KGMonitorPacketType::audio,
    KGMonitorPacketType::heartbeat,
    KGMonitorPacketType::teardown,
    KGMonitorPacketType::cursor,
    KGMonitorPacketType::inputEvent,
    KGMonitorPacketType::inputControlMode,
    KGMonitorPacketType::brightness,
    KGMonitorPacketType::clipboard,
    KGMonitorPacketType::volume,
    KGMonitorPacketType::displayTweaks,
    KGMonitorPacketType::cursorImage,
    KGMonitorPacketType::connectionProbe,
    KGMonitorPacketType::secureHello,
    KGMonitorPacketType::secureReply,
    KGMonitorPacketType::pairRequest,
    KGMonitorPacketType::pairAnswer,
    KGMonitorPacketType::pairA,
    KGMonitorPacketType::pairB,
    KGMonitorPacketType::pairConfirm,
    KGMonitorPacketType::kk1,
    KGMonitorPacketType::kk2,
    KGMonitorPacketType::secureFailure,
    KGMonitorPacketType::sealedRecord,
};

constexpr uint8_t wireByte(KGMonitorPacketType type) {
    return static_cast<uint8_t>(type);
}

// The case for a wire byte, or no value for the bytes that have none.
std::optional<KGMonitorPacketType> packetTypeFromByte(uint8_t byte);

// The case name, for log lines.
std::string_view packetTypeName(KGMonitorPacketType type);

} // namespace lumivane
