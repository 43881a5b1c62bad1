#pragma once
#include "link/KGMonitorPacketType.h"
#include "link/KGMonitorProtocol.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The JSON payload records of the control packets. Keys are the field names; optional fields
// are left out when absent and read as absent when missing or null; unknown keys are ignored;
// a missing required key or a value of the wrong type fails the whole record. No ranges or
// enumerated strings are checked here: the reading side checks values.
//
// Every record offers:
//   encode()        the compact JSON text, or no value for a non-finite double / invalid UTF-8
//   decode(bytes)   the record, or no value when the payload breaks the rules above
//   packetType      the packet it travels in
#define LUMIVANE_MONITOR_RECORD(Record)                                                                      \
    std::optional<std::string> encode() const;                                                               \
    static std::optional<Record> decode(std::span<const uint8_t> payload);                                   \
    static std::optional<Record> decode(std::string_view payload) {                                          \
        return decode(std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));          \
    }                                                                                                        \
    bool operator==(const Record&) const = default

// Sent once the secure session is up: who this Mac is and what it is about to stream.
struct KGMonitorHelloReceiver {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::hello;
    std::string senderName;
    std::optional<std::string> uiLanguage;
    std::optional<std::string> capturePreset;
    std::optional<std::string> captureSource;
    std::optional<int64_t> captureWidth;
    std::optional<int64_t> captureHeight;
    std::optional<std::string> codec;
    std::optional<std::string> receiverRenderer;
    LUMIVANE_MONITOR_RECORD(KGMonitorHelloReceiver);
};

// The receiver's panel, current mode and capabilities.
struct KGMonitorDisplayProfile {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::displayProfile;
    std::string receiverName;
    int64_t panelWidth = 0;
    int64_t panelHeight = 0;
    int64_t modeWidth = 0;
    int64_t modeHeight = 0;
    double refreshRate = 0;
    bool hiDPI = false;
    int64_t captureWidth = 0;
    int64_t captureHeight = 0;
    std::optional<bool> supportsHEVCDecode;
    std::optional<bool> supportsRawNV12;
    std::optional<bool> inputMonitoringTrusted;
    std::optional<bool> accessibilityTrusted;
    std::optional<bool> supportsNightShift;
    std::optional<bool> supportsTrueTone;
    std::optional<bool> cursorImage;
    LUMIVANE_MONITOR_RECORD(KGMonitorDisplayProfile);
};

struct KGMonitorCreateSessionAck {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::createSessionAck;
    bool accepted = false;
    std::string displayName;
    uint32_t displayID = 0;
    LUMIVANE_MONITOR_RECORD(KGMonitorCreateSessionAck);
};

struct KGMonitorUILanguageUpdate {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::uiLanguageUpdate;
    std::string uiLanguage;
    LUMIVANE_MONITOR_RECORD(KGMonitorUILanguageUpdate);
};

struct KGMonitorHeartbeat {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::heartbeat;
    uint64_t sequence = 0;
    LUMIVANE_MONITOR_RECORD(KGMonitorHeartbeat);
};

struct KGMonitorTeardown {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::teardown;
    std::string reason;
    LUMIVANE_MONITOR_RECORD(KGMonitorTeardown);
};

// Pointer position and shape; equality lets the pointer source skip repeats.
struct KGMonitorCursor {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::cursor;
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool visible = false;
    int64_t type = 0;
    bool large = false;
    std::optional<uint32_t> image;
    LUMIVANE_MONITOR_RECORD(KGMonitorCursor);
};

// Outbound it leaves as the hand-built text of KGMonitorProtocol::makeInputEventPacket.
struct KGMonitorInputEvent {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::inputEvent;
    std::string kind;
    std::optional<int64_t> dx;
    std::optional<int64_t> dy;
    std::optional<int64_t> scrollX;
    std::optional<int64_t> scrollY;
    std::optional<uint16_t> keyCode;
    LUMIVANE_MONITOR_RECORD(KGMonitorInputEvent);
};

// The receiver's button events, read from the same payload as KGMonitorInputEvent.
struct KGMonitorInputButtonEvent {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::inputEvent;
    std::string kind;
    std::optional<int64_t> clickCount;
    LUMIVANE_MONITOR_RECORD(KGMonitorInputButtonEvent);
};

struct KGMonitorInputControlMode {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::inputControlMode;
    std::string mode;
    LUMIVANE_MONITOR_RECORD(KGMonitorInputControlMode);
};

struct KGMonitorBrightness {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::brightness;
    double level = 0;
    LUMIVANE_MONITOR_RECORD(KGMonitorBrightness);
};

struct KGMonitorClipboard {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::clipboard;
    std::string text;
    LUMIVANE_MONITOR_RECORD(KGMonitorClipboard);
};

struct KGMonitorVolume {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::volume;
    double level = 0;
    LUMIVANE_MONITOR_RECORD(KGMonitorVolume);
};

struct KGMonitorDisplayTweaks {
    static constexpr KGMonitorPacketType packetType = KGMonitorPacketType::displayTweaks;
    bool nightShift = false;
    bool trueTone = false;
    LUMIVANE_MONITOR_RECORD(KGMonitorDisplayTweaks);
};

#undef LUMIVANE_MONITOR_RECORD

// Encodes a record and frames it in its packet; no value when the record cannot be encoded,
// in which case the caller sends nothing.
template <typename Record> std::optional<std::vector<uint8_t>> makeMonitorRecordPacket(const Record& record) {
    auto text = record.encode();
    if (!text) return std::nullopt;
    return KGMonitorProtocol::makePacket(Record::packetType, *text);
}

} // namespace lumivane
