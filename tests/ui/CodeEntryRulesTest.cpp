#include "ui/main/QELCodeEntryRules.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

TEST(CodeEntryRules, KeepsOnlyWholeDigitsOfAnyScriptUpToSix) {
    const struct {
        const char* typed;
        const char* code;
    } cases[] = {
        {"123 456", "123456"},
        {"12-34-56", "123456"},
        {"1234567", "123456"},
        {"１２３４５６", "123456"}, // full-width
        {"١٢٣٤٥٦", "123456"},       // Arabic-Indic
        {"१२३४५६", "123456"},       // Devanagari
        {"abc", ""},
        {"", ""},
        {"9x8y7", "987"},
        {"⑤", "5"},   // circled five
        {"十⑩½", ""}, // ten, circled ten, a fraction
        {"1\u20E3"
         "2",
         "2"},           // a digit with a combining keycap is not a digit
        {"5\u0301", ""}, // a digit with a combining accent
        {"\xff\xfe"
         "12",
         "12"}, // invalid bytes are dropped, the digits stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELCodeEntryRules::cleaned(c.typed), c.code) << c.typed;
}

TEST(CodeEntryRules, CleaningIsIdempotent) {
    for (const char* typed : {"１２３ ４５６7", "a1b2c3", "٣٣٣"}) {
        const std::string once = QELCodeEntryRules::cleaned(typed);
        EXPECT_EQ(QELCodeEntryRules::cleaned(once), once);
    }
}

} // namespace
} // namespace lumivane
