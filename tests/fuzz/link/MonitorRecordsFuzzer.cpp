// Decodes the input as one payload record (the first byte picks which) and checks that what
// decodes also encodes and reads back equal; the last selector builds a cursor picture packet.
#include "link/KGMonitorProtocol.h"
#include "link/KGMonitorRecords.h"

#include <cstdlib>
#include <cstring>
#include <span>

using namespace lumivane;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <typename Record> void roundTrip(std::span<const uint8_t> payload) {
    const auto record = Record::decode(payload);
    if (!record) return;
    const auto text = record->encode();
    check(text.has_value());
    check(Record::decode(*text) == record);
    if constexpr (std::is_same_v<Record, KGMonitorInputEvent>)
        check(KGMonitorInputEvent::decode(KGMonitorProtocol::inputEventText(*record)) == record);
}

int64_t be16(std::span<const uint8_t> b, size_t at) {
    // Signed, so negative and oversized values reach the checks too.
    return static_cast<int16_t>(uint16_t(b[at] << 8 | b[at + 1])) * (b[at] & 1 ? 3 : 1);
}

void cursorPicture(std::span<const uint8_t> in) {
    if (in.size() < 16) return;
    KGMonitorCursorImage image{.id = uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 |
                                     in[3],
                               .width = be16(in, 4),
                               .height = be16(in, 6),
                               .hotX = be16(in, 8),
                               .hotY = be16(in, 10),
                               .frameWidth = be16(in, 12),
                               .frameHeight = be16(in, 14),
                               .bgra = {in.begin() + 16, in.end()}};
    const auto packet = KGMonitorProtocol::makeCursorImagePacket(image);
    if (!packet) return;
    check(image.width >= 1 && image.width <= 256 && image.height >= 1 && image.height <= 256);
    check(packet->size() == 21 + image.bgra.size());
    KGMonitorReceiveBuffer buffer;
    buffer.append(*packet);
    const auto r = KGMonitorProtocol::drainPacket(buffer);
    check(r.packet && r.packet->type == KGMonitorPacketType::cursorImage);
    check(image.bgra.empty() ||
          std::memcmp(r.packet->payload.data() + 16, image.bgra.data(), image.bgra.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> payload(data + 1, size - 1);
    switch (data[0] % 15) {
    case 0:
        roundTrip<KGMonitorHelloReceiver>(payload);
        break;
    case 1:
        roundTrip<KGMonitorDisplayProfile>(payload);
        break;
    case 2:
        roundTrip<KGMonitorCreateSessionAck>(payload);
        break;
    case 3:
        roundTrip<KGMonitorUILanguageUpdate>(payload);
        break;
    case 4:
        roundTrip<KGMonitorHeartbeat>(payload);
        break;
    case 5:
        roundTrip<KGMonitorTeardown>(payload);
        break;
    case 6:
        roundTrip<KGMonitorCursor>(payload);
        break;
    case 7:
        roundTrip<KGMonitorInputEvent>(payload);
        break;
    case 8:
        roundTrip<KGMonitorInputButtonEvent>(payload);
        break;
    case 9:
        roundTrip<KGMonitorInputControlMode>(payload);
        break;
    case 10:
        roundTrip<KGMonitorBrightness>(payload);
        break;
    case 11:
        roundTrip<KGMonitorClipboard>(payload);
        break;
    case 12:
        roundTrip<KGMonitorVolume>(payload);
        break;
    case 13:
        roundTrip<KGMonitorDisplayTweaks>(payload);
        break;
    default:
        cursorPicture(payload);
        break;
    }
    return 0;
}
