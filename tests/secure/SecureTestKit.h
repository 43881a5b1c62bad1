// Shared helpers for the secure-library tests: hex, an in-memory peer store and a
// harness that carries framed packets between an initiator and a responder session.
#pragma once

#include "secure/qel_secure.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumivane::testkit {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& hex);
std::string toHex(const uint8_t* data, size_t len);
inline std::string toHex(const Bytes& b) {
    return toHex(b.data(), b.size());
}
std::string readFile(const std::string& path);

// A peer store over a map; failNext makes the next call fail as a keychain error would.
class MemoryStore {
public:
    MemoryStore();
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;
    void clear() {
        records_.clear();
        failFind = failSave = false;
        saves = 0;
    }
    const qel_sec_store* store() const { return &store_; }
    void put(const qel_sec_identity& peer);
    void putKey(const uint8_t id[16], const uint8_t pub[32], const std::string& name);
    bool has(const uint8_t id[16]) const;
    bool failFind = false;
    bool failSave = false;
    int saves = 0;

private:
    struct Record {
        Bytes pub;
        std::string name;
    };
    static int32_t find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out);
    static int32_t save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char* name);
    std::map<std::string, Record> records_;
    qel_sec_store store_;
};

struct Frame {
    uint8_t type;
    Bytes payload;
};

// One end of a connection: the session and the output buffer it appends to.
struct Side {
    qel_sec* ctx = nullptr;
    Bytes buf = Bytes(8192);
    qel_sec_out out{};
    Side() { reset(); }
    ~Side() { qel_sec_free(ctx); }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;
    void reset(size_t cap = 8192) { out = qel_sec_out{buf.data(), 0, cap}; }
    std::vector<Frame> take(); // frames appended since the last take, then empties the buffer
};

// Feeds every frame `from` has appended to `to`; returns the OR of `to`'s events.
uint32_t deliver(Side& from, Side& to, uint64_t now_ms = 0);
uint32_t feed(Side& to, const Frame& frame, uint64_t now_ms = 0);

} // namespace lumivane::testkit
