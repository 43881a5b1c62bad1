// CPace and Noise KK costs, and transport/record throughput beside the raw
// libsodium AEAD on the same buffer (the targets compare the two in one run).
#include "secure/qel_secure.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Init {
    Init() { qel_sec_global_init(); }
} const init;

void BM_CpaceExchange(benchmark::State& state) {
    const uint8_t code[] = "123456", ci[] = "Ostrovane pairing v2";
    uint8_t sid[32], ida[16] = {1}, idb[16] = {2};
    randombytes_buf(sid, sizeof sid);
    for (auto _ : state) {
        uint8_t g[32], ya[32], yb[32], sa[32], sb[32], ka[64], kb[64];
        qel_cpace_generator(code, 6, ci, sizeof ci - 1, sid, sizeof sid, g);
        qel_cpace_sample_scalar(ya);
        qel_cpace_sample_scalar(yb);
        qel_cpace_share(g, ya, sa);
        qel_cpace_share(g, yb, sb);
        qel_cpace_isk(ya, sid, 32, sa, ida, 16, sb, idb, 16, 1, ka);
        qel_cpace_isk(yb, sid, 32, sa, ida, 16, sb, idb, 16, 0, kb);
        benchmark::DoNotOptimize(ka);
        benchmark::DoNotOptimize(kb);
    }
}
BENCHMARK(BM_CpaceExchange)->Unit(benchmark::kMicrosecond);

void BM_NoiseKKHandshake(benchmark::State& state) {
    qel_sec_identity a{}, b{};
    qel_sec_identity_generate(&a, "a");
    qel_sec_identity_generate(&b, "b");
    const uint8_t prologue[] = "bench";
    for (auto _ : state) {
        qel_noise_hs hi{}, hr{};
        qel_noise_cs si{}, ri{}, sr{}, rr{};
        uint8_t m[64], p[64];
        size_t len = 0, plen = 0;
        qel_noise_kk_init(&hi, 1, prologue, sizeof prologue, a.priv, b.pub);
        qel_noise_kk_init(&hr, 0, prologue, sizeof prologue, b.priv, a.pub);
        qel_noise_write(&hi, nullptr, 0, m, sizeof m, &len);
        qel_noise_read(&hr, m, len, p, sizeof p, &plen);
        qel_noise_write(&hr, nullptr, 0, m, sizeof m, &len);
        if (qel_noise_read(&hi, m, len, p, sizeof p, &plen) != 0) state.SkipWithError("handshake failed");
        qel_noise_split(&hi, &si, &ri, nullptr);
        qel_noise_split(&hr, &sr, &rr, nullptr);
        benchmark::DoNotOptimize(si);
    }
}
BENCHMARK(BM_NoiseKKHandshake)->Unit(benchmark::kMicrosecond);

void report(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_RawAeadEncrypt(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<uint8_t> buf(n + 16, 0x5A);
    uint8_t key[32] = {7}, nonce[12] = {};
    uint64_t counter = 0;
    for (auto _ : state) {
        std::memcpy(nonce + 4, &counter, 8);
        counter++;
        crypto_aead_chacha20poly1305_ietf_encrypt(buf.data(), nullptr, buf.data(), n, nullptr, 0, nullptr,
                                                  nonce, key);
        benchmark::ClobberMemory();
    }
    report(state, n);
}
BENCHMARK(BM_RawAeadEncrypt)->Arg(1024)->Arg(1 << 20)->Arg(4 << 20);

void BM_TransportEncrypt(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<uint8_t> buf(n + 16, 0x5A);
    qel_noise_cs cs{};
    cs.k[0] = 7;
    cs.has_key = 1;
    for (auto _ : state) {
        qel_noise_encrypt(&cs, nullptr, 0, buf.data(), n, buf.data());
        benchmark::ClobberMemory();
    }
    report(state, n);
}
BENCHMARK(BM_TransportEncrypt)->Arg(1 << 20);

// A resumed session pair over the real handshake, for sealing and opening records.
struct SecurePair {
    qel_sec_identity a{}, b{};
    std::map<std::string, std::vector<uint8_t>> keysA, keysB;
    qel_sec_store storeA{&find, nullptr, &keysA}, storeB{&find, nullptr, &keysB};
    qel_sec_gate gate{};
    qel_sec* init = nullptr;
    qel_sec* resp = nullptr;

    static int32_t find(void* ud, const uint8_t id[16], uint8_t pub[32], char* name) {
        auto* keys = static_cast<std::map<std::string, std::vector<uint8_t>>*>(ud);
        auto it = keys->find(std::string(reinterpret_cast<const char*>(id), 16));
        if (it == keys->end()) return 1;
        std::memcpy(pub, it->second.data(), 32);
        if (name) std::memset(name, 0, 65);
        return 0;
    }
    static void pump(std::vector<uint8_t>& buf, qel_sec_out& from, qel_sec* to, qel_sec_out& toOut) {
        size_t pos = 0;
        while (pos + 5 <= from.len) {
            uint32_t n = (uint32_t(buf[pos]) << 24) | (uint32_t(buf[pos + 1]) << 16) |
                         (uint32_t(buf[pos + 2]) << 8) | buf[pos + 3];
            qel_sec_handle(to, buf[pos + 4], buf.data() + pos + 5, n - 1, &toOut, 0);
            pos += 4 + n;
        }
        from.len = 0;
    }
    SecurePair() {
        qel_sec_identity_generate(&a, "a");
        qel_sec_identity_generate(&b, "b");
        keysA[std::string(reinterpret_cast<const char*>(b.id), 16)] = std::vector<uint8_t>(b.pub, b.pub + 32);
        keysB[std::string(reinterpret_cast<const char*>(a.id), 16)] = std::vector<uint8_t>(a.pub, a.pub + 32);
        init = qel_sec_new(0, &a, &storeA, nullptr, nullptr);
        resp = qel_sec_new(1, &b, &storeB, &gate, nullptr);
        std::vector<uint8_t> bi(8192), br(8192);
        qel_sec_out oi{bi.data(), 0, bi.size()}, orr{br.data(), 0, br.size()};
        qel_sec_start(init, nullptr, nullptr, &oi, 0);
        for (int i = 0; i < 3; i++) {
            pump(bi, oi, resp, orr);
            pump(br, orr, init, oi);
        }
    }
    ~SecurePair() {
        qel_sec_free(init);
        qel_sec_free(resp);
    }
};

void BM_Seal(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    SecurePair pair;
    if (!qel_sec_is_secure(pair.init)) state.SkipWithError("handshake failed");
    std::vector<uint8_t> payload(n, 0x5A), out(n + QEL_SEC_RECORD_OVERHEAD);
    size_t len = 0;
    for (auto _ : state) {
        qel_sec_seal(pair.init, 0x21, payload.data(), n, out.data(), out.size(), &len);
        benchmark::ClobberMemory();
    }
    report(state, n);
}
BENCHMARK(BM_Seal)->Arg(1024)->Arg(4 << 20);

// Records are sealed untimed in batches (the counters must stay in step), then opened timed.
void BM_Open(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const size_t batch = std::max<size_t>(2, (64u << 20) / (n + QEL_SEC_RECORD_OVERHEAD));
    SecurePair pair;
    std::vector<uint8_t> payload(n, 0x5A);
    std::vector<std::vector<uint8_t>> records(batch, std::vector<uint8_t>(n + QEL_SEC_RECORD_OVERHEAD));
    size_t next = batch, len = 0;
    for (auto _ : state) {
        if (next == batch) {
            state.PauseTiming();
            for (auto& r : records)
                qel_sec_seal(pair.init, 0x21, payload.data(), n, r.data(), r.size(), &len);
            next = 0;
            state.ResumeTiming();
        }
        auto& r = records[next++];
        uint8_t type = 0;
        uint8_t* p = nullptr;
        size_t plen = 0;
        if (qel_sec_open(pair.resp, r.data() + 5, r.size() - 5, &type, &p, &plen) != 0) {
            state.SkipWithError("open failed");
            break;
        }
    }
    report(state, n);
}
BENCHMARK(BM_Open)->Arg(1024)->Arg(4 << 20);

void BM_RawAeadDecrypt(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<uint8_t> plain(n, 0x5A), ct(n + 16), out(n);
    uint8_t key[32] = {7}, nonce[12] = {};
    crypto_aead_chacha20poly1305_ietf_encrypt(ct.data(), nullptr, plain.data(), n, nullptr, 0, nullptr, nonce,
                                              key);
    for (auto _ : state) {
        if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data(), nullptr, nullptr, ct.data(), ct.size(),
                                                      nullptr, 0, nonce, key) != 0) {
            state.SkipWithError("decrypt failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    report(state, n);
}
BENCHMARK(BM_RawAeadDecrypt)->Arg(1024)->Arg(4 << 20);

} // namespace

BENCHMARK_MAIN();
