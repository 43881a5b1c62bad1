#include "SecureTestKit.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cctype>
#include <cstring>
#include <sstream>

using namespace lumivane::testkit;

namespace {

// The published vector file quotes the draft verbatim; these helpers read its
// C initialisers (tc_NAME[] = {...}) and its labelled hex blocks.
Bytes cInitialiser(const std::string& text, const std::string& name) {
    const std::string key = "const unsigned char tc_" + name + "[] = {";
    size_t at = text.find(key);
    if (at == std::string::npos) throw std::runtime_error("no tc_" + name);
    size_t end = text.find("};", at);
    std::string body = text.substr(at + key.size(), end - at - key.size());
    Bytes out;
    for (size_t p = body.find("0x"); p != std::string::npos; p = body.find("0x", p + 2))
        out.push_back(uint8_t(std::stoi(body.substr(p + 2, 2), nullptr, 16)));
    return out;
}

Bytes labelledHex(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) throw std::runtime_error("no " + label);
    std::istringstream in(text.substr(text.find('\n', at) + 1));
    std::string line, hex;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) break;
        std::string t = line.substr(first);
        bool allHex = !t.empty();
        for (char c : t)
            allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
        if (!allHex) break;
        hex += t;
    }
    return fromHex(hex);
}

struct VectorSet {
    std::string name;
    std::string text;
};

std::vector<VectorSet> vectorSets() {
    const std::string all =
        readFile((sourceFolder() / "tests/secure/vectors/cpace-ristretto255.txt").string());
    const size_t b = all.find("# SET 1, part B");
    const size_t c = all.find("# SET 1, part C");
    const size_t two = all.find("# SET 2");
    return {{"set 1", all.substr(b, c - b)}, {"set 2", all.substr(two)}};
}

class Cpace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qel_sec_global_init(), 0); }
};

TEST_F(Cpace, ReproducesPublishedRistrettoVectors) {
    for (const auto& set : vectorSets()) {
        SCOPED_TRACE(set.name);
        const std::string& t = set.text;
        const Bytes prs = cInitialiser(t, "PRS"), ci = cInitialiser(t, "CI"), sid = cInitialiser(t, "sid");
        const Bytes ya = cInitialiser(t, "ya"), yb = cInitialiser(t, "yb");
        const Bytes ada = cInitialiser(t, "ADa"), adb = cInitialiser(t, "ADb");

        uint8_t g[32], shareA[32], shareB[32], iskA[64], iskB[64];
        ASSERT_EQ(
            qel_cpace_generator(prs.data(), prs.size(), ci.data(), ci.size(), sid.data(), sid.size(), g), 0);
        EXPECT_EQ(toHex(g, 32), toHex(cInitialiser(t, "g")));
        ASSERT_EQ(qel_cpace_share(g, ya.data(), shareA), 0);
        ASSERT_EQ(qel_cpace_share(g, yb.data(), shareB), 0);
        EXPECT_EQ(toHex(shareA, 32), toHex(cInitialiser(t, "Ya")));
        EXPECT_EQ(toHex(shareB, 32), toHex(cInitialiser(t, "Yb")));

        ASSERT_EQ(qel_cpace_isk(ya.data(), sid.data(), sid.size(), shareA, ada.data(), ada.size(), shareB,
                                adb.data(), adb.size(), 1, iskA),
                  0);
        ASSERT_EQ(qel_cpace_isk(yb.data(), sid.data(), sid.size(), shareA, ada.data(), ada.size(), shareB,
                                adb.data(), adb.size(), 0, iskB),
                  0);
        EXPECT_EQ(toHex(iskA, 64), toHex(cInitialiser(t, "ISK_IR")));
        EXPECT_EQ(toHex(iskB, 64), toHex(cInitialiser(t, "ISK_IR")));
    }
}

TEST_F(Cpace, ScalarMultiplicationVectorsAndInvalidSharesAreRefused) {
    const std::string t = vectorSets()[0].text;
    const size_t invalidAt = t.find("Invalid inputs for scalar");
    const size_t validAt = t.find("Test case for scalar");
    const std::string valid = t.substr(validAt, invalidAt - validAt);
    const std::string invalid = t.substr(invalidAt);

    const Bytes s = labelledHex(valid, "s: (length"), x = labelledHex(valid, "X: (length");
    uint8_t out[32];
    ASSERT_EQ(qel_cpace_share(x.data(), s.data(), out), 0);
    EXPECT_EQ(toHex(out, 32), toHex(labelledHex(valid, "G.scalar_mult_vfy(s,X)")));

    const Bytes sid(32, 7), ad(16, 1);
    uint8_t g[32], y[32], own[32];
    const uint8_t code[] = "123456";
    qel_cpace_generator(code, 6, code, 6, sid.data(), sid.size(), g);
    qel_cpace_sample_scalar(y);
    ASSERT_EQ(qel_cpace_share(g, y, own), 0);
    for (const char* label : {"Y_i1: (length", "Y_i2 == G.I: (length"}) {
        SCOPED_TRACE(label);
        const Bytes bad = labelledHex(invalid, label);
        ASSERT_EQ(bad.size(), 32u);
        EXPECT_EQ(qel_cpace_share(bad.data(), s.data(), out), -1);
        uint8_t isk[64];
        std::memset(isk, 0xAA, sizeof isk);
        EXPECT_EQ(
            qel_cpace_isk(y, sid.data(), sid.size(), own, ad.data(), 16, bad.data(), ad.data(), 16, 1, isk),
            -1);
        EXPECT_EQ(
            qel_cpace_isk(y, sid.data(), sid.size(), bad.data(), ad.data(), 16, own, ad.data(), 16, 0, isk),
            -1);
        EXPECT_EQ(toHex(isk, 64), std::string(128, 'a')) << "the ISK is not written on failure";
    }
}

// The generator input is laid out by hand here so that the padding rule is checked
// independently: a 6-byte code fills the first 128-byte block with 102 zero bytes, a
// 200-byte password needs a two-byte length and leaves an empty zero run.
TEST_F(Cpace, GeneratorPadsThePasswordToTheFirstHashBlock) {
    struct Case {
        const char* label;
        std::string prs;
        Bytes prsPrefix;
        size_t zeros;
    };
    const Case cases[] = {
        {"six-digit code", "123456", {0x06}, 102},
        {"200-byte password", std::string(200, 'p'), {0xC8, 0x01}, 0},
    };
    const std::string ci = "Ostrovane pairing v2";
    const Bytes sid(32, 0x5A);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes input = {0x11};
        const std::string dsi = "CPaceRistretto255";
        input.insert(input.end(), dsi.begin(), dsi.end());
        input.insert(input.end(), c.prsPrefix.begin(), c.prsPrefix.end());
        input.insert(input.end(), c.prs.begin(), c.prs.end());
        input.push_back(uint8_t(c.zeros));
        input.insert(input.end(), c.zeros, 0);
        if (c.zeros > 0) {
            EXPECT_EQ(input.size(), 128u);
        }
        input.push_back(uint8_t(ci.size()));
        input.insert(input.end(), ci.begin(), ci.end());
        input.push_back(uint8_t(sid.size()));
        input.insert(input.end(), sid.begin(), sid.end());

        uint8_t hash[64], expected[32], g[32];
        crypto_hash_sha512(hash, input.data(), input.size());
        crypto_core_ristretto255_from_hash(expected, hash);
        ASSERT_EQ(qel_cpace_generator(reinterpret_cast<const uint8_t*>(c.prs.data()), c.prs.size(),
                                      reinterpret_cast<const uint8_t*>(ci.data()), ci.size(), sid.data(),
                                      sid.size(), g),
                  0);
        EXPECT_EQ(toHex(g, 32), toHex(expected, 32));
    }
}

TEST_F(Cpace, BothSidesAgreeOnlyWithTheSameCode) {
    const Bytes sid(32, 3), idA(16, 0xA), idB(16, 0xB);
    const std::string ci = "Ostrovane pairing v2";
    auto run = [&](const char* codeA, const char* codeB, uint8_t iskA[64], uint8_t iskB[64]) {
        uint8_t gA[32], gB[32], yA[32], yB[32], sA[32], sB[32];
        qel_cpace_generator(reinterpret_cast<const uint8_t*>(codeA), 6,
                            reinterpret_cast<const uint8_t*>(ci.data()), ci.size(), sid.data(), 32, gA);
        qel_cpace_generator(reinterpret_cast<const uint8_t*>(codeB), 6,
                            reinterpret_cast<const uint8_t*>(ci.data()), ci.size(), sid.data(), 32, gB);
        qel_cpace_sample_scalar(yA);
        qel_cpace_sample_scalar(yB);
        EXPECT_EQ(yA[31] & 0xF0, 0);
        ASSERT_EQ(qel_cpace_share(gA, yA, sA), 0);
        ASSERT_EQ(qel_cpace_share(gB, yB, sB), 0);
        ASSERT_EQ(qel_cpace_isk(yA, sid.data(), 32, sA, idA.data(), 16, sB, idB.data(), 16, 1, iskA), 0);
        ASSERT_EQ(qel_cpace_isk(yB, sid.data(), 32, sA, idA.data(), 16, sB, idB.data(), 16, 0, iskB), 0);
    };
    uint8_t a[64], b[64];
    run("123456", "123456", a, b);
    EXPECT_EQ(toHex(a, 64), toHex(b, 64));
    run("123456", "123457", a, b);
    EXPECT_NE(toHex(a, 64), toHex(b, 64));
}

} // namespace
