#include "ResponderSession.h"

namespace lumivane::testreceiver {

ResponderSession::ResponderSession(ReceiverIdentity& identity, bool allowPairing)
    : allowPairing_(allowPairing ? 1 : 0) {
    ctx_ = qel_sec_new(1, identity.identity(), identity.store(), identity.gate(), &allowPairing_);
}

ResponderSession::~ResponderSession() {
    qel_sec_free(ctx_);
}

uint32_t ResponderSession::handle(uint8_t type, std::span<const uint8_t> payload, uint64_t nowMs,
                                  std::vector<uint8_t>& out) {
    // The largest handshake message is well below this; the library refuses rather than overflow.
    uint8_t buffer[8192];
    qel_sec_out appended{buffer, 0, sizeof buffer};
    uint32_t events = qel_sec_handle(ctx_, type, payload.data(), payload.size(), &appended, nowMs);
    out.insert(out.end(), buffer, buffer + appended.len);
    return events;
}

uint32_t ResponderSession::closed(uint64_t nowMs) {
    return qel_sec_closed(ctx_, nowMs);
}

std::optional<std::vector<uint8_t>> ResponderSession::seal(uint8_t innerType,
                                                           std::span<const uint8_t> payload) {
    std::vector<uint8_t> record(payload.size() + QEL_SEC_RECORD_OVERHEAD);
    size_t length = 0;
    if (qel_sec_seal(ctx_, innerType, payload.data(), payload.size(), record.data(), record.size(),
                     &length) != 0)
        return std::nullopt;
    record.resize(length);
    return record;
}

std::optional<std::pair<uint8_t, std::span<const uint8_t>>> ResponderSession::open(std::span<uint8_t> body) {
    uint8_t type = 0;
    uint8_t* payload = nullptr;
    size_t length = 0;
    if (qel_sec_open(ctx_, body.data(), body.size(), &type, &payload, &length) != 0) return std::nullopt;
    return std::make_pair(type, std::span<const uint8_t>(payload, length));
}

} // namespace lumivane::testreceiver
