#include "SecureTestKit.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

using namespace lumivane::testkit;

namespace {

class Noise : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qel_sec_global_init(), 0); }
};

// Runs a full handshake between two fresh states and splits both; returns false on any failure.
struct KKPair {
    qel_noise_hs init{}, resp{};
    qel_noise_cs initSend{}, initRecv{}, respSend{}, respRecv{};
    Bytes msg1, msg2;
    uint8_t hInit[32], hResp[32];
};

struct Statics {
    qel_sec_identity a{}, b{};
    Statics() {
        qel_sec_identity_generate(&a, "a");
        qel_sec_identity_generate(&b, "b");
    }
};

bool handshake(KKPair& p, const Statics& k, const Bytes& prologueI, const Bytes& prologueR,
               const uint8_t* eI = nullptr, const uint8_t* eR = nullptr) {
    if (qel_noise_kk_init(&p.init, 1, prologueI.data(), prologueI.size(), k.a.priv, k.b.pub) != 0)
        return false;
    if (qel_noise_kk_init(&p.resp, 0, prologueR.data(), prologueR.size(), k.b.priv, k.a.pub) != 0)
        return false;
    if (eI) qel_noise_set_ephemeral(&p.init, eI);
    if (eR) qel_noise_set_ephemeral(&p.resp, eR);
    uint8_t buf[64], payload[64];
    size_t len = 0, plen = 0;
    if (qel_noise_write(&p.init, nullptr, 0, buf, sizeof buf, &len) != 0) return false;
    p.msg1.assign(buf, buf + len);
    if (qel_noise_read(&p.resp, buf, len, payload, sizeof payload, &plen) != 0) return false;
    if (qel_noise_write(&p.resp, nullptr, 0, buf, sizeof buf, &len) != 0) return false;
    p.msg2.assign(buf, buf + len);
    if (qel_noise_read(&p.init, buf, len, payload, sizeof payload, &plen) != 0) return false;
    return qel_noise_split(&p.init, &p.initSend, &p.initRecv, p.hInit) == 0 &&
           qel_noise_split(&p.resp, &p.respSend, &p.respRecv, p.hResp) == 0;
}

TEST_F(Noise, ReproducesPublishedKKVectors) {
    const auto doc =
        nlohmann::json::parse(readFile((sourceFolder() / "tests/secure/vectors/noise-kk.json").string()));
    for (const auto& [source, v] : doc["vectors"].items()) {
        SCOPED_TRACE(source);
        ASSERT_EQ(v["protocol_name"], "Noise_KK_25519_ChaChaPoly_SHA256");
        auto hex = [&](const char* key) { return fromHex(v[key].get<std::string>()); };
        const Bytes iS = hex("init_static"), iE = hex("init_ephemeral"), iRs = hex("init_remote_static");
        const Bytes rS = hex("resp_static"), rE = hex("resp_ephemeral"), rRs = hex("resp_remote_static");
        const Bytes iP = hex("init_prologue"), rP = hex("resp_prologue");

        qel_noise_hs init{}, resp{};
        ASSERT_EQ(qel_noise_kk_init(&init, 1, iP.data(), iP.size(), iS.data(), iRs.data()), 0);
        ASSERT_EQ(qel_noise_kk_init(&resp, 0, rP.data(), rP.size(), rS.data(), rRs.data()), 0);
        qel_noise_set_ephemeral(&init, iE.data());
        qel_noise_set_ephemeral(&resp, rE.data());

        qel_noise_cs send[2]{}, recv[2]{}; // [0] initiator, [1] responder
        uint8_t h[2][32];
        const auto& messages = v["messages"];
        for (size_t i = 0; i < messages.size(); i++) {
            SCOPED_TRACE("message " + std::to_string(i));
            const Bytes payload = fromHex(messages[i]["payload"].get<std::string>());
            const Bytes expected = fromHex(messages[i]["ciphertext"].get<std::string>());
            const bool fromInit = i % 2 == 0;
            Bytes wire(payload.size() + 64), plain(payload.size() + 64);
            size_t len = 0, plen = 0;
            if (i < 2) {
                qel_noise_hs& w = fromInit ? init : resp;
                qel_noise_hs& r = fromInit ? resp : init;
                ASSERT_EQ(qel_noise_write(&w, payload.data(), payload.size(), wire.data(), wire.size(), &len),
                          0);
                ASSERT_EQ(toHex(wire.data(), len), toHex(expected));
                ASSERT_EQ(qel_noise_read(&r, wire.data(), len, plain.data(), plain.size(), &plen), 0);
                ASSERT_EQ(toHex(plain.data(), plen), toHex(payload));
                if (i == 1) {
                    ASSERT_EQ(qel_noise_split(&init, &send[0], &recv[0], h[0]), 0);
                    ASSERT_EQ(qel_noise_split(&resp, &send[1], &recv[1], h[1]), 0);
                    EXPECT_EQ(toHex(h[0], 32), toHex(h[1], 32));
                    if (v.contains("handshake_hash")) {
                        EXPECT_EQ(toHex(h[0], 32), v["handshake_hash"]);
                    }
                }
                continue;
            }
            const int w = fromInit ? 0 : 1;
            ASSERT_EQ(qel_noise_encrypt(&send[w], nullptr, 0, payload.data(), payload.size(), wire.data()),
                      0);
            ASSERT_EQ(toHex(wire.data(), payload.size() + 16), toHex(expected));
            ASSERT_EQ(
                qel_noise_decrypt(&recv[1 - w], nullptr, 0, wire.data(), payload.size() + 16, plain.data()),
                0);
            ASSERT_EQ(toHex(plain.data(), payload.size()), toHex(payload));
        }
    }
}

TEST_F(Noise, SystemHandshakeIsTwo48ByteMessagesAndCrossedTransportKeys) {
    Statics k;
    const Bytes prologue = {'p'};
    const Bytes eI = fromHex("893e28b9dc6ca8d611ab664754b8ceb7bac5117349a4439a6b0569da977c464a");
    const Bytes eR = fromHex("bbdb4cdbd309f1a1f2e1456967fe288cadd6f712d65dc7b7793d5e63da6b375b");
    KKPair p, q;
    ASSERT_TRUE(handshake(p, k, prologue, prologue, eI.data(), eR.data()));
    ASSERT_TRUE(handshake(q, k, prologue, prologue, eI.data(), eR.data()));
    EXPECT_EQ(p.msg1.size(), 48u);
    EXPECT_EQ(p.msg2.size(), 48u);
    EXPECT_EQ(p.msg1, q.msg1) << "fixed ephemerals make runs reproducible";
    EXPECT_EQ(p.msg2, q.msg2);
    EXPECT_EQ(toHex(p.initSend.k, 32), toHex(q.initSend.k, 32));
    EXPECT_EQ(toHex(p.initSend.k, 32), toHex(p.respRecv.k, 32));
    EXPECT_EQ(toHex(p.initRecv.k, 32), toHex(p.respSend.k, 32));
    EXPECT_NE(toHex(p.initSend.k, 32), toHex(p.initRecv.k, 32));

    uint8_t msg[32] = "sealed", ct[48], back[32];
    ASSERT_EQ(qel_noise_encrypt(&p.initSend, nullptr, 0, msg, sizeof msg, ct), 0);
    ASSERT_EQ(qel_noise_decrypt(&p.respRecv, nullptr, 0, ct, sizeof ct, back), 0);
    EXPECT_EQ(std::memcmp(msg, back, sizeof msg), 0);
    ASSERT_EQ(qel_noise_encrypt(&p.respSend, nullptr, 0, msg, sizeof msg, ct), 0);
    ASSERT_EQ(qel_noise_decrypt(&p.initRecv, nullptr, 0, ct, sizeof ct, back), 0);
}

TEST_F(Noise, DifferentProloguesFailAtTheFirstRead) {
    Statics k;
    KKPair p;
    EXPECT_FALSE(handshake(p, k, {'a', 'b'}, {'a', 'c'}));
    EXPECT_EQ(p.resp.msg_index, 0u);
    EXPECT_EQ(p.msg2.size(), 0u);
}

TEST_F(Noise, RefusesShortTamperedLowOrderAndOutOfOrderMessages) {
    Statics k;
    const Bytes prologue = {'x'};
    qel_noise_hs init{}, resp{};
    auto fresh = [&] {
        ASSERT_EQ(qel_noise_kk_init(&init, 1, prologue.data(), 1, k.a.priv, k.b.pub), 0);
        ASSERT_EQ(qel_noise_kk_init(&resp, 0, prologue.data(), 1, k.b.priv, k.a.pub), 0);
    };
    uint8_t msg[64], payload[64];
    size_t len = 0, plen = 0;

    fresh();
    EXPECT_EQ(qel_noise_read(&init, msg, 48, payload, sizeof payload, &plen), -1)
        << "initiator reads before writing";
    EXPECT_EQ(qel_noise_write(&resp, nullptr, 0, msg, sizeof msg, &len), -1) << "responder writes first";
    EXPECT_EQ(qel_noise_write(&init, nullptr, 0, msg, 47, &len), -1) << "no room for 48 bytes";
    ASSERT_EQ(qel_noise_write(&init, nullptr, 0, msg, sizeof msg, &len), 0);
    qel_noise_cs a{}, b{};
    EXPECT_EQ(qel_noise_split(&init, &a, &b, nullptr), -1) << "split after one message";
    EXPECT_EQ(qel_noise_write(&init, nullptr, 0, msg, sizeof msg, &len), -1) << "second write";
    EXPECT_EQ(qel_noise_read(&resp, msg, 47, payload, sizeof payload, &plen), -1) << "47-byte message";
    EXPECT_EQ(resp.msg_index, 0u);

    msg[47] ^= 1;
    EXPECT_EQ(qel_noise_read(&resp, msg, 48, payload, sizeof payload, &plen), -1) << "altered tag";
    EXPECT_EQ(resp.msg_index, 0u);
    EXPECT_EQ(resp.cs.n, 0u) << "the failed decryption leaves the counter";

    fresh();
    ASSERT_EQ(qel_noise_write(&init, nullptr, 0, msg, sizeof msg, &len), 0);
    std::memset(msg, 0, 32); // a low-order ephemeral gives an all-zero shared secret
    EXPECT_EQ(qel_noise_read(&resp, msg, 48, payload, sizeof payload, &plen), -1);
}

TEST_F(Noise, CipherStateRefusesTheLastCounterValueAndShortInput) {
    struct Case {
        const char* label;
        uint64_t n;
        bool ok;
    };
    const Case cases[] = {{"zero", 0, true}, {"2^64-2", UINT64_MAX - 1, true}, {"2^64-1", UINT64_MAX, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        qel_noise_cs enc{}, dec{};
        std::memset(enc.k, 9, 32);
        enc.has_key = 1;
        enc.n = c.n;
        dec = enc;
        uint8_t buf[4 + 16] = {1, 2, 3, 4}, out[4];
        EXPECT_EQ(qel_noise_encrypt(&enc, nullptr, 0, buf, 4, buf), c.ok ? 0 : -1);
        EXPECT_EQ(enc.n, c.ok ? c.n + 1 : c.n);
        if (c.ok) {
            EXPECT_EQ(qel_noise_decrypt(&dec, nullptr, 0, buf, sizeof buf, out), 0);
            EXPECT_EQ(dec.n, c.n + 1);
        } else {
            EXPECT_EQ(qel_noise_decrypt(&dec, nullptr, 0, buf, sizeof buf, out), -1);
            EXPECT_EQ(dec.n, c.n);
        }
    }
    qel_noise_cs cs{};
    uint8_t buf[32] = {};
    EXPECT_EQ(qel_noise_encrypt(&cs, nullptr, 0, buf, 4, buf), -1) << "no key";
    cs.has_key = 1;
    EXPECT_EQ(qel_noise_decrypt(&cs, nullptr, 0, buf, 15, buf), -1) << "shorter than a tag";
    EXPECT_EQ(qel_noise_decrypt(&cs, nullptr, 0, buf, 16, buf), -1) << "bad tag";
    EXPECT_EQ(cs.n, 0u);
}

} // namespace
