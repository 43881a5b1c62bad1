#include "SecureTestKit.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumivane::testkit {

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < len; i++) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

MemoryStore::MemoryStore() {
    store_ = qel_sec_store{&MemoryStore::find, &MemoryStore::save, this};
}

void MemoryStore::put(const qel_sec_identity& peer) {
    putKey(peer.id, peer.pub, peer.name);
}

void MemoryStore::putKey(const uint8_t id[16], const uint8_t pub[32], const std::string& name) {
    records_[toHex(id, 16)] = Record{Bytes(pub, pub + 32), name};
}

bool MemoryStore::has(const uint8_t id[16]) const {
    return records_.count(toHex(id, 16)) != 0;
}

int32_t MemoryStore::find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out) {
    auto* self = static_cast<MemoryStore*>(ud);
    if (self->failFind) return -1;
    auto it = self->records_.find(toHex(id, 16));
    if (it == self->records_.end()) return 1;
    std::memcpy(pub_out, it->second.pub.data(), 32);
    if (name_out) {
        std::memset(name_out, 0, 65);
        std::strncpy(name_out, it->second.name.c_str(), 64);
    }
    return 0;
}

int32_t MemoryStore::save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name) {
    auto* self = static_cast<MemoryStore*>(ud);
    if (self->failSave) return -1;
    self->saves++;
    self->putKey(id, pub, name ? name : "");
    return 0;
}

std::vector<Frame> Side::take() {
    std::vector<Frame> frames;
    size_t pos = 0;
    while (pos + 5 <= out.len) {
        uint32_t n = (uint32_t(buf[pos]) << 24) | (uint32_t(buf[pos + 1]) << 16) |
                     (uint32_t(buf[pos + 2]) << 8) | buf[pos + 3];
        if (n == 0 || pos + 4 + n > out.len) throw std::runtime_error("malformed frame in output");
        frames.push_back(Frame{buf[pos + 4], Bytes(buf.begin() + pos + 5, buf.begin() + pos + 4 + n)});
        pos += 4 + n;
    }
    if (pos != out.len) throw std::runtime_error("trailing bytes in output");
    out.len = 0;
    return frames;
}

uint32_t feed(Side& to, const Frame& frame, uint64_t now_ms) {
    return qel_sec_handle(to.ctx, frame.type, frame.payload.data(), frame.payload.size(), &to.out, now_ms);
}

uint32_t deliver(Side& from, Side& to, uint64_t now_ms) {
    uint32_t events = 0;
    for (const Frame& f : from.take())
        events |= feed(to, f, now_ms);
    return events;
}

} // namespace lumivane::testkit
