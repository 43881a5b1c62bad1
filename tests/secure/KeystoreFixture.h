#pragma once
#include "platform/Keychain.h"
#include "secure/qel_keystore.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

namespace lumivane::testkit {

inline const std::string kPairingService = "com.vellacor.lumivane.pairing";

// A peer with a real key pair, so its identifier is the one a reader recomputes.
struct TestPeer {
    qel_sec_identity identity{};
    explicit TestPeer(const char* name = "peer") { EXPECT_EQ(qel_sec_identity_generate(&identity, name), 0); }
    const uint8_t* id() const { return identity.id; }
    const uint8_t* pub() const { return identity.pub; }
    std::string account() const {
        char hex[33];
        qel_sec_id_hex(identity.id, hex);
        return std::string("peer.") + hex;
    }
};

inline std::vector<uint8_t> peerRecord(const uint8_t* pub, uint64_t pairedAt, const std::string& name) {
    std::vector<uint8_t> r(42 + name.size());
    r[0] = 0x01;
    std::copy(pub, pub + 32, r.begin() + 1);
    for (int i = 0; i < 8; ++i)
        r[33 + i] = static_cast<uint8_t>(pairedAt >> (56 - 8 * i));
    r[41] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 42);
    return r;
}

// Keystore over a chosen Keychain backend (the file one by default) in a fresh HOME.
class KeystoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        previous_ = Keychain::setCurrent(keychain_);
        qel_keystore_init(&ks, kPairingService.c_str(), 0);
    }
    void TearDown() override { Keychain::setCurrent(previous_); }

    void useKeychain(std::shared_ptr<Keychain> keychain) {
        keychain_ = std::move(keychain);
        Keychain::setCurrent(keychain_);
    }

    void putItem(const std::string& account, const std::vector<uint8_t>& data) {
        int32_t status = lumivane_keychain_update(ks.service, account.c_str(), "", data.data(), data.size());
        if (status == errSecItemNotFound)
            status = lumivane_keychain_add(ks.service, account.c_str(), "", data.data(), data.size());
        ASSERT_EQ(status, errSecSuccess);
    }

    std::vector<uint8_t> item(const std::string& account) {
        SecretBytes data;
        EXPECT_EQ(Keychain::current()->copy(ks.service, account, data), errSecSuccess) << account;
        return {data.data(), data.data() + data.size()};
    }

    TempHome home;
    qel_keystore ks{};

private:
    std::shared_ptr<Keychain> keychain_;
    std::shared_ptr<Keychain> previous_;
};

} // namespace lumivane::testkit
