#pragma once
#include "ReceiverIdentity.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace lumivane::testreceiver {

// One connection's responder side of the secure session: handshake packets in, framed packets
// out, then sealing and opening records. Owns its qel_sec and releases (wipes) it.
class ResponderSession {
public:
    ResponderSession(ReceiverIdentity& identity, bool allowPairing);
    ~ResponderSession();
    ResponderSession(const ResponderSession&) = delete;
    ResponderSession& operator=(const ResponderSession&) = delete;

    bool valid() const { return ctx_ != nullptr; }

    // Feeds one handshake packet; framed replies are appended to `out`. Returns the event bits.
    uint32_t handle(uint8_t type, std::span<const uint8_t> payload, uint64_t nowMs,
                    std::vector<uint8_t>& out);
    // The transport closed: a code used without a confirmation counts as a failed attempt.
    uint32_t closed(uint64_t nowMs);

    // The framed sealed record, or no value when the session cannot seal.
    std::optional<std::vector<uint8_t>> seal(uint8_t innerType, std::span<const uint8_t> payload);
    // Opens a record body in place: the inner type and a view of its payload within `body`.
    std::optional<std::pair<uint8_t, std::span<const uint8_t>>> open(std::span<uint8_t> body);

    bool secure() const { return qel_sec_is_secure(ctx_) != 0; }
    bool pairing() const { return qel_sec_is_pairing(ctx_) != 0; }
    uint32_t localError() const { return qel_sec_local_error(ctx_); }
    uint32_t peerError() const { return qel_sec_peer_error(ctx_); }
    uint32_t codeSeconds() const { return qel_sec_code_seconds(ctx_); }
    const char* code() const { return qel_sec_code(ctx_); }
    const char* peerName() const { return qel_sec_peer_name(ctx_); }

private:
    qel_sec* ctx_ = nullptr;
    uint32_t allowPairing_ = 0;
};

} // namespace lumivane::testreceiver
