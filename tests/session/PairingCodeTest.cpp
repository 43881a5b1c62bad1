// A typed pairing code on its way to the handshake: its digits in any script, and the hand-over
// of the code that leaves no copy of it behind.
#include "session/KGPairingCode.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumivane;

namespace {

bool bufferIsZero(const std::string& s) {
    const char* begin = s.data();
    return std::all_of(begin, begin + s.capacity(), [](char c) { return c == 0; });
}

} // namespace

TEST(PairingCode, MovingASecretLeavesNothingInEitherOldBuffer) {
    // A six-digit code sits in the string's own short buffer; a moved-from short string keeps
    // every character after the first. A long secret lives on the heap.
    for (const std::string& secret : {std::string("482913"), std::string(40, '7')}) {
        std::string from = secret;
        std::string to = "an older secret";
        moveSecret(from, to);
        EXPECT_EQ(to, secret);
        EXPECT_TRUE(from.empty());
        EXPECT_TRUE(bufferIsZero(from)) << secret;
    }

    std::string secret = "135790";
    wipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(bufferIsZero(secret));
}

TEST(PairingCode, DigitsOfEveryScriptBecomeASCII) {
    struct Row {
        const char* typed;
        const char* digits;
    };
    const Row rows[] = {
        {"12 34-56", "123456"},
        {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", "123"}, // full-width
        {"\xD9\xA4\xD9\xA5\xD9\xA6", "456"},             // Arabic-Indic
        {"\xF0\x9D\x9F\x8E\xF0\x9D\x9F\x97", "09"},      // mathematical bold, past U+FFFF
        {"\xC0\xB1\xE2\x85\xA0"
         "a\xFF"
         "7",
         "7"}, // an overlong "1", a Roman numeral, bad bytes
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pairingCodeDigits(row.typed), row.digits) << row.typed;
}
