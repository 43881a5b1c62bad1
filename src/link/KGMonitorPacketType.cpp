#include "link/KGMonitorPacketType.h"

namespace lumivane {

namespace {

// One lookup table built at compile time, so the receive path maps a byte with a single load.
struct ByteTable {
    std::array<int8_t, 256> index{};
    constexpr ByteTable() {
        for (auto& slot : index)
            slot = -1;
        for (size_t i = 0; i < kAllMonitorPacketTypes.size(); ++i)
            index[wireByte(kAllMonitorPacketTypes[i])] = static_cast<int8_t>(i);
    }
};
constexpr ByteTable kByteTable;

} // namespace

std::optional<KGMonitorPacketType> packetTypeFromByte(uint8_t byte) {
    const int8_t i = kByteTable.index[byte];
    if (i < 0) return std::nullopt;
    return kAllMonitorPacketTypes[static_cast<size_t>(i)];
}

std::string_view packetTypeName(KGMonitorPacketType type) {
    switch (type) {
    case KGMonitorPacketType::hello:
        return "hello";
    case KGMonitorPacketType::displayProfile:
        return "displayProfile";
    case KGMonitorPacketType::createSessionAck:
        return "createSessionAck";
    case KGMonitorPacketType::uiLanguageUpdate:
        return "uiLanguageUpdate";
    case KGMonitorPacketType::videoParameterSets:
        return "videoParameterSets";
    case KGMonitorPacketType::videoFrame:
        return "videoFrame";
    case KGMonitorPacketType::rawFrame:
        return "rawFrame";
    case KGMonitorPacketType::audio:
        return "audio";
    case KGMonitorPacketType::heartbeat:
        return "heartbeat";
    case KGMonitorPacketType::teardown:
        return "teardown";
    case KGMonitorPacketType::cursor:
        return "cursor";
    case KGMonitorPacketType::inputEvent:
        return "inputEvent";
    case KGMonitorPacketType::inputControlMode:
        return "inputControlMode";
    case KGMonitorPacketType::brightness:
        return "brightness";
    case KGMonitorPacketType::clipboard:
        return "clipboard";
    case KGMonitorPacketType::volume:
        return "volume";
    case KGMonitorPacketType::displayTweaks:
        return "displayTweaks";
    case KGMonitorPacketType::cursorImage:
        return "cursorImage";
    case KGMonitorPacketType::connectionProbe:
        return "connectionProbe";
    case KGMonitorPacketType::secureHello:
        return "secureHello";
    case KGMonitorPacketType::secureReply:
        return "secureReply";
    case KGMonitorPacketType::pairRequest:
        return "pairRequest";
    case KGMonitorPacketType::pairAnswer:
        return "pairAnswer";
    case KGMonitorPacketType::pairA:
        return "pairA";
    case KGMonitorPacketType::pairB:
        return "pairB";
    case KGMonitorPacketType::pairConfirm:
        return "pairConfirm";
    case KGMonitorPacketType::kk1:
        return "kk1";
    case KGMonitorPacketType::kk2:
        return "kk2";
    case KGMonitorPacketType::secureFailure:
        return "secureFailure";
    case KGMonitorPacketType::sealedRecord:
        return "sealedRecord";
    }
    return "unknown";
}

} // namespace lumivane
