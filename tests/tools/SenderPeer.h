// The sender's end of the wire for tests: the C library's initiator with its own identity and an
// in-memory peer store, over a blocking loopback socket.
#pragma once
#include "link/KGMonitorPacketType.h"
#include "link/KGMonitorReceiveBuffer.h"
#include "secure/qel_secure.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivane::testkit {

class MemoryPeerStore {
public:
    MemoryPeerStore();
    const qel_sec_store* store() const { return &store_; }
    size_t size() const { return peers_.size(); }

private:
    struct Peer {
        std::vector<uint8_t> pub;
        std::string name;
    };
    static int32_t find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out);
    static int32_t save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name);
    std::map<std::vector<uint8_t>, Peer> peers_;
    qel_sec_store store_{};
};

struct ReceivedPacket {
    KGMonitorPacketType type;
    std::vector<uint8_t> payload;
    bool sealed = false;
    std::string text() const { return {payload.begin(), payload.end()}; }
};

class SenderPeer {
public:
    using ms = std::chrono::milliseconds;

    SenderPeer(const qel_sec_identity& identity, MemoryPeerStore& store);
    ~SenderPeer();
    SenderPeer(const SenderPeer&) = delete;
    SenderPeer& operator=(const SenderPeer&) = delete;

    bool connect(uint16_t port);
    void disconnect();

    // Runs the handshake; `code` is typed when the receiver asks for one (nullptr declines).
    // Returns every event the initiator reported; stops at secure, closed or time out.
    uint32_t handshake(const char* code, ms timeout = ms(5000));
    // The same, asking for the code only when the receiver wants one.
    uint32_t handshake(const std::function<std::string()>& typeCode, ms timeout = ms(5000));
    bool secure() const { return qel_sec_is_secure(ctx_) != 0; }
    uint32_t peerError() const { return qel_sec_peer_error(ctx_); }
    uint32_t localError() const { return qel_sec_local_error(ctx_); }

    // Sealed when secure, plain otherwise.
    bool send(KGMonitorPacketType type, std::span<const uint8_t> payload);
    bool send(KGMonitorPacketType type, const std::string& payload);
    bool sendPlain(KGMonitorPacketType type, std::span<const uint8_t> payload);
    bool sendRaw(std::span<const uint8_t> bytes);

    // The next packet (sealed records opened), no value on time out or close.
    std::optional<ReceivedPacket> receive(ms timeout = ms(3000));
    // The raw bytes that arrive within the time, or until the peer closes.
    std::vector<uint8_t> receiveRaw(ms timeout);
    // Whether the receiver closed the connection within the time (reading and dropping bytes).
    bool waitForClose(ms timeout = ms(3000));

private:
    bool readSome(ms timeout);
    bool flushOut(qel_sec_out& out);

    const qel_sec_identity& identity_;
    MemoryPeerStore& store_;
    qel_sec* ctx_ = nullptr;
    int fd_ = -1;
    bool closed_ = false;
    KGMonitorReceiveBuffer inbound_;
};

} // namespace lumivane::testkit
