// Drives an initiator and a responder with random packet sequences, mixing in the
// real packets each side produces so that deeper states are reached.
#include "secure/qel_secure.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Store {
    std::map<std::string, std::vector<uint8_t>> keys;
    qel_sec_store api{&Store::find, &Store::save, this};
    static int32_t find(void* ud, const uint8_t id[16], uint8_t pub[32], char* name) {
        auto* s = static_cast<Store*>(ud);
        auto it = s->keys.find(std::string(reinterpret_cast<const char*>(id), 16));
        if (it == s->keys.end()) return 1;
        std::memcpy(pub, it->second.data(), 32);
        if (name) std::memset(name, 0, 65);
        return 0;
    }
    static int32_t save(void* ud, const uint8_t id[16], const uint8_t pub[32], const char*) {
        auto* s = static_cast<Store*>(ud);
        s->keys[std::string(reinterpret_cast<const char*>(id), 16)] = std::vector<uint8_t>(pub, pub + 32);
        return 0;
    }
};

struct Identities {
    qel_sec_identity sender{}, receiver{};
    Identities() {
        qel_sec_global_init();
        uint8_t p[32];
        std::memset(p, 0x31, 32);
        qel_sec_identity_from_private(&sender, p, "sender");
        std::memset(p, 0x32, 32);
        qel_sec_identity_from_private(&receiver, p, "receiver");
    }
};

struct End {
    qel_sec* ctx;
    std::vector<uint8_t> buf = std::vector<uint8_t>(8192);
    qel_sec_out out{buf.data(), 0, 8192};
};

// Hands every frame one side appended to the other.
void pump(End& from, End& to, uint64_t now) {
    std::vector<uint8_t> pending(from.buf.begin(), from.buf.begin() + from.out.len);
    from.out.len = 0;
    for (size_t pos = 0; pos + 5 <= pending.size();) {
        uint32_t n = (uint32_t(pending[pos]) << 24) | (uint32_t(pending[pos + 1]) << 16) |
                     (uint32_t(pending[pos + 2]) << 8) | pending[pos + 3];
        if (n == 0 || pos + 4 + n > pending.size()) break;
        to.out.len = 0;
        qel_sec_handle(to.ctx, pending[pos + 4], pending.data() + pos + 5, n - 1, &to.out, now);
        pos += 4 + n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Identities ids;
    Store senderStore, receiverStore;
    if (size > 0 && (data[0] & 1)) {
        senderStore.keys[std::string(reinterpret_cast<const char*>(ids.receiver.id), 16)] =
            std::vector<uint8_t>(ids.receiver.pub, ids.receiver.pub + 32);
        receiverStore.keys[std::string(reinterpret_cast<const char*>(ids.sender.id), 16)] =
            std::vector<uint8_t>(ids.sender.pub, ids.sender.pub + 32);
    }
    qel_sec_gate gate{};
    gate.fixed_code = "123456";
    uint32_t allow = 1;
    End init{qel_sec_new(0, &ids.sender, &senderStore.api, nullptr, nullptr)};
    End resp{qel_sec_new(1, &ids.receiver, &receiverStore.api, &gate, &allow)};
    qel_sec_start(init.ctx, nullptr, size > 0 && (data[0] & 2) ? "123456" : nullptr, &init.out, 0);

    uint64_t now = 0;
    size_t pos = 1;
    while (pos + 3 <= size) {
        const uint8_t op = data[pos], type = data[pos + 1], len = data[pos + 2];
        pos += 3;
        const size_t n = len <= size - pos ? len : size - pos;
        std::vector<uint8_t> payload(data + pos, data + pos + n);
        pos += n;
        now += (op >> 3) * 1000;
        End& target = (op & 1) ? resp : init;
        switch ((op >> 1) & 3) {
        case 0:
            target.out.len = 0;
            qel_sec_handle(target.ctx, type, payload.data(), payload.size(), &target.out, now);
            break;
        case 1:
            pump(init, resp, now);
            pump(resp, init, now);
            break;
        case 2:
            qel_sec_submit_code(init.ctx, (type & 1) ? "123456" : nullptr, &init.out);
            qel_sec_gate_tick(&gate, now);
            break;
        default: {
            std::vector<uint8_t> record(payload.size() + QEL_SEC_RECORD_OVERHEAD);
            size_t out_len = 0;
            if (qel_sec_seal(target.ctx, type, payload.data(), payload.size(), record.data(), record.size(),
                             &out_len) == 0) {
                End& other = (op & 1) ? init : resp;
                uint8_t inner = 0;
                uint8_t* p = nullptr;
                size_t plen = 0;
                if (!payload.empty()) record[5 + payload[0] % (record.size() - 5)] ^= (type & 0x80);
                qel_sec_open(other.ctx, record.data() + 5, record.size() - 5, &inner, &p, &plen);
            } else {
                uint8_t inner = 0;
                uint8_t* p = nullptr;
                size_t plen = 0;
                qel_sec_open(target.ctx, payload.data(), payload.size(), &inner, &p, &plen);
            }
            break;
        }
        }
    }
    qel_sec_closed(resp.ctx, now);
    qel_sec_closed(init.ctx, now);
    qel_sec_free(init.ctx);
    qel_sec_free(resp.ctx);
    return 0;
}
