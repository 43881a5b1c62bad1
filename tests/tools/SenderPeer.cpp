#include "SenderPeer.h"

#include "link/KGMonitorProtocol.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane::testkit {

MemoryPeerStore::MemoryPeerStore() {
    store_.find = &MemoryPeerStore::find;
    store_.save = &MemoryPeerStore::save;
    store_.ud = this;
}

int32_t MemoryPeerStore::find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out) {
    auto* self = static_cast<MemoryPeerStore*>(ud);
    auto it = self->peers_.find(std::vector<uint8_t>(id, id + 16));
    if (it == self->peers_.end()) return 1;
    std::memcpy(pub_out, it->second.pub.data(), 32);
    if (name_out) {
        std::memset(name_out, 0, 65);
        std::memcpy(name_out, it->second.name.data(), std::min<size_t>(64, it->second.name.size()));
    }
    return 0;
}

int32_t MemoryPeerStore::save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name) {
    auto* self = static_cast<MemoryPeerStore*>(ud);
    self->peers_[std::vector<uint8_t>(id, id + 16)] = {std::vector<uint8_t>(pub, pub + 32), name ? name : ""};
    return 0;
}

SenderPeer::SenderPeer(const qel_sec_identity& identity, MemoryPeerStore& store)
    : identity_(identity), store_(store) {}

SenderPeer::~SenderPeer() {
    disconnect();
}

bool SenderPeer::connect(uint16_t port) {
    disconnect();
    ctx_ = qel_sec_new(0, &identity_, store_.store(), nullptr, nullptr);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    closed_ = false;
    inbound_.clear();
    if (ctx_ == nullptr || fd_ < 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void SenderPeer::disconnect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    qel_sec_free(ctx_);
    ctx_ = nullptr;
}

bool SenderPeer::sendRaw(std::span<const uint8_t> bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t sent = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += size_t(sent);
    }
    return true;
}

bool SenderPeer::flushOut(qel_sec_out& out) {
    bool ok = sendRaw(std::span(out.buf, out.len));
    out.len = 0;
    return ok;
}

uint32_t SenderPeer::handshake(const char* code, ms timeout) {
    if (code == nullptr) return handshake(std::function<std::string()>(), timeout);
    std::string typed = code;
    return handshake([typed] { return typed; }, timeout);
}

uint32_t SenderPeer::handshake(const std::function<std::string()>& typeCode, ms timeout) {
    uint8_t buffer[8192];
    qel_sec_out out{buffer, 0, sizeof buffer};
    uint32_t events = 0;
    if (qel_sec_start(ctx_, nullptr, nullptr, &out, 0) != 0 || !flushOut(out)) return QEL_SEC_EV_CLOSED;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!(events & (QEL_SEC_EV_SECURE | QEL_SEC_EV_CLOSED))) {
        auto left = std::chrono::duration_cast<ms>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        auto packet = receive(left);
        if (!packet) break;
        events |= qel_sec_handle(ctx_, wireByte(packet->type), packet->payload.data(), packet->payload.size(),
                                 &out, 0);
        if (events & QEL_SEC_EV_NEED_CODE && qel_sec_state(ctx_) == QEL_SEC_AWAIT_CODE) {
            std::string code = typeCode ? typeCode() : std::string();
            int32_t submitted = qel_sec_submit_code(ctx_, typeCode ? code.c_str() : nullptr, &out);
            if (submitted > 0) events |= uint32_t(submitted);
        }
        flushOut(out);
    }
    return events;
}

bool SenderPeer::send(KGMonitorPacketType type, std::span<const uint8_t> payload) {
    if (!secure()) return sendPlain(type, payload);
    std::vector<uint8_t> record(payload.size() + QEL_SEC_RECORD_OVERHEAD);
    size_t length = 0;
    if (qel_sec_seal(ctx_, wireByte(type), payload.data(), payload.size(), record.data(), record.size(),
                     &length) != 0)
        return false;
    return sendRaw(std::span(record.data(), length));
}

bool SenderPeer::send(KGMonitorPacketType type, const std::string& payload) {
    return send(type, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

bool SenderPeer::sendPlain(KGMonitorPacketType type, std::span<const uint8_t> payload) {
    return sendRaw(KGMonitorProtocol::makePacket(type, payload));
}

bool SenderPeer::readSome(ms timeout) {
    if (closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, int(timeout.count())) <= 0) return false;
    uint8_t chunk[65536];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) {
        closed_ = true;
        return false;
    }
    inbound_.append(std::span(chunk, size_t(got)));
    return true;
}

std::optional<ReceivedPacket> SenderPeer::receive(ms timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto drained = KGMonitorProtocol::drainPacket(inbound_);
        if (drained.error) return std::nullopt;
        if (drained.packet) {
            ReceivedPacket packet{drained.packet->type, drained.packet->ownedPayload(), false};
            if (packet.type != KGMonitorPacketType::sealedRecord) return packet;
            uint8_t inner = 0;
            uint8_t* payload = nullptr;
            size_t length = 0;
            if (qel_sec_open(ctx_, packet.payload.data(), packet.payload.size(), &inner, &payload, &length) !=
                0)
                return std::nullopt;
            auto type = packetTypeFromByte(inner);
            if (!type) return std::nullopt;
            return ReceivedPacket{*type, std::vector<uint8_t>(payload, payload + length), true};
        }
        auto left = std::chrono::duration_cast<ms>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(left)) return std::nullopt;
    }
}

std::vector<uint8_t> SenderPeer::receiveRaw(ms timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<ms>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(left)) break;
    }
    auto bytes = inbound_.bytes();
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    inbound_.clear();
    return copy;
}

bool SenderPeer::waitForClose(ms timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
        auto left = std::chrono::duration_cast<ms>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        readSome(left);
        inbound_.clear();
    }
    return true;
}

} // namespace lumivane::testkit
