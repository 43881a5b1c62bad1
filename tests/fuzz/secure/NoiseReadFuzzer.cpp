// Random bytes as either Noise KK handshake message and as a transport record.
#include "secure/qel_secure.h"

#include <cstring>
#include <vector>

namespace {

struct Keys {
    qel_sec_identity a{}, b{};
    Keys() {
        qel_sec_global_init();
        uint8_t pa[32], pb[32];
        std::memset(pa, 0x11, 32);
        std::memset(pb, 0x22, 32);
        qel_sec_identity_from_private(&a, pa, "a");
        qel_sec_identity_from_private(&b, pb, "b");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Keys keys;
    const uint8_t prologue[] = "fuzz";
    std::vector<uint8_t> payload(size + 1);
    size_t len = 0;

    qel_noise_hs resp{};
    qel_noise_kk_init(&resp, 0, prologue, sizeof prologue, keys.b.priv, keys.a.pub);
    qel_noise_read(&resp, data, size, payload.data(), payload.size(), &len);
    qel_noise_read(&resp, data, size, nullptr, 0, &len);

    qel_noise_hs init{};
    qel_noise_kk_init(&init, 1, prologue, sizeof prologue, keys.a.priv, keys.b.pub);
    uint8_t msg[64];
    qel_noise_write(&init, nullptr, 0, msg, sizeof msg, &len);
    if (qel_noise_read(&init, data, size, payload.data(), payload.size(), &len) == 0) {
        qel_noise_cs send{}, recv{};
        qel_noise_split(&init, &send, &recv, nullptr);
        std::vector<uint8_t> copy(data, data + size);
        qel_noise_decrypt(&recv, nullptr, 0, copy.data(), copy.size(), copy.data());
    }
    qel_noise_cs cs{};
    cs.has_key = 1;
    std::vector<uint8_t> copy(data, data + size);
    qel_noise_decrypt(&cs, data, size < 32 ? size : 32, copy.data(), copy.size(), copy.data());
    return 0;
}
