#include "SecureTestKit.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

using namespace lumivane::testkit;

namespace {

class Identity : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qel_sec_global_init(), 0); }
};

TEST_F(Identity, IdentifierIsTruncatedLabelledHashOfPublicKeyInLowerCaseHex) {
    const Bytes priv = fromHex("e61ef9919cde45dd5f82166404bd08e38bceb5dfdfded0a34c8df7ed542214d1");
    qel_sec_identity a{}, b{};
    ASSERT_EQ(qel_sec_identity_from_private(&a, priv.data(), "Mac"), 0);
    ASSERT_EQ(qel_sec_identity_from_private(&b, priv.data(), "other name"), 0);

    uint8_t pub[32];
    crypto_scalarmult_base(pub, priv.data());
    EXPECT_EQ(toHex(a.pub, 32), toHex(pub, 32));
    EXPECT_EQ(std::memcmp(a.priv, priv.data(), 32), 0);

    const std::string label = "Ostrovane id";
    Bytes input(label.size() + 32);
    std::memcpy(input.data(), label.data(), label.size());
    std::memcpy(input.data() + label.size(), pub, 32);
    uint8_t digest[32];
    crypto_hash_sha256(digest, input.data(), input.size());
    EXPECT_EQ(toHex(a.id, 16), toHex(digest, 16));
    EXPECT_EQ(std::memcmp(a.id, b.id, 16), 0) << "the identifier depends on the key only";

    char hex[33];
    std::memset(hex, 'x', sizeof hex);
    qel_sec_id_hex(a.id, hex);
    EXPECT_EQ(hex[32], '\0');
    EXPECT_EQ(std::string(hex), toHex(digest, 16));
}

TEST_F(Identity, GeneratedIdentitiesAreConsistentAndDistinct) {
    qel_sec_identity a{}, b{};
    ASSERT_EQ(qel_sec_identity_generate(&a, "A"), 0);
    ASSERT_EQ(qel_sec_identity_generate(&b, nullptr), 0);
    EXPECT_NE(std::memcmp(a.priv, b.priv, 32), 0);
    uint8_t id[16];
    qel_sec_id_from_public(a.pub, id);
    EXPECT_EQ(std::memcmp(id, a.id, 16), 0);
    EXPECT_STREQ(b.name, "");
}

struct NameCase {
    const char* label;
    std::string source;
    bool absent;
    size_t expectedLen;
};

std::string repeat(const std::string& unit, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; i++)
        s += unit;
    return s;
}

TEST_F(Identity, NameIsCutWithoutSplittingACharacter) {
    const std::string twoByte = "\xc3\xa9";       // é
    const std::string threeByte = "\xe2\x82\xac"; // €
    const NameCase cases[] = {
        {"absent", "", true, 0},
        {"empty", "", false, 0},
        {"64 ASCII bytes stay whole", std::string(64, 'a'), false, 64},
        {"65 ASCII bytes lose the last", std::string(65, 'a'), false, 64},
        {"two-byte character across the cut", std::string(63, 'a') + twoByte, false, 63},
        {"66 bytes of three-byte characters", repeat(threeByte, 22), false, 63},
        {"all continuation bytes", repeat("\x80", 70), false, 0},
    };
    const uint8_t priv[32] = {1};
    for (const auto& c : cases) {
        qel_sec_identity id{};
        std::memset(id.name, 'z', sizeof id.name);
        ASSERT_EQ(qel_sec_identity_from_private(&id, priv, c.absent ? nullptr : c.source.c_str()), 0)
            << c.label;
        EXPECT_EQ(std::strlen(id.name), c.expectedLen) << c.label;
        EXPECT_EQ(std::string(id.name), c.source.substr(0, c.expectedLen).c_str()) << c.label;
    }
}

} // namespace
