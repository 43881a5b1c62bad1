// Feeds the input to a receive buffer in chunks of varying size and checks the packets against
// a one-pass reading of the whole stream: chunking must never change what comes out.
#include "link/KGMonitorProtocol.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

using namespace lumivane;

namespace {

struct Reading {
    std::vector<std::pair<KGMonitorPacketType, std::span<const uint8_t>>> packets;
    std::optional<uint32_t> badLength;
};

// The frame rules read straight off the whole input.
Reading readWhole(std::span<const uint8_t> s) {
    Reading out;
    size_t at = 0;
    while (s.size() - at >= 5) {
        const uint32_t length =
            uint32_t{s[at]} << 24 | uint32_t{s[at + 1]} << 16 | uint32_t{s[at + 2]} << 8 | s[at + 3];
        if (length == 0 || length > KGMonitorProtocol::kMaxPacketLength) {
            out.badLength = length;
            break;
        }
        if (s.size() - at < size_t{length} + 4) break;
        if (auto type = packetTypeFromByte(s[at + 4]))
            out.packets.emplace_back(*type, s.subspan(at + 5, length - 1));
        at += size_t{length} + 4;
    }
    return out;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned seed = data[0];
    const std::span<const uint8_t> stream(data + 1, size - 1);
    const Reading expected = readWhole(stream);

    KGMonitorReceiveBuffer buffer;
    size_t next = 0;
    std::optional<uint32_t> badLength;
    unsigned state = seed * 2654435761u + 1;
    for (size_t at = 0; at < stream.size() && !badLength;) {
        state = state * 1103515245u + 12345u;
        const size_t n = std::min(stream.size() - at, size_t{1} + (state >> 16) % (seed % 64 + 1));
        buffer.append(stream.subspan(at, n));
        at += n;
        for (;;) {
            auto r = KGMonitorProtocol::drainPacket(buffer);
            check(!(r.packet && r.error));
            if (r.error) {
                // Unknown packets before it may be gone; the bad header itself stays in front.
                check(KGMonitorProtocol::readBE32(buffer.bytes(), 0) == r.error->invalidPacketLength);
                badLength = r.error->invalidPacketLength;
                break;
            }
            if (!r.packet) break;
            check(next < expected.packets.size());
            const auto& [type, payload] = expected.packets[next++];
            check(r.packet->type == type && r.packet->payload.size() == payload.size());
            check(payload.empty() ||
                  std::memcmp(r.packet->payload.data(), payload.data(), payload.size()) == 0);
        }
    }
    check(next == expected.packets.size());
    check(badLength == expected.badLength);
    return 0;
}
