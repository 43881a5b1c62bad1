#include "platform/Utf8.h"

#include <gtest/gtest.h>

using namespace lumivane;

TEST(ValidUtf8, InvalidSequencesBecomeOneReplacementEachAndValidTextStays) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii and multi-byte text", "Büro · 显示器 😀", "Büro · 显示器 😀"},
        {"empty", "", ""},
        {"stray byte",
         "a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"lone continuation", "\x80", "\uFFFD"},
        {"cut short at the end", "ab\xE6\x98", "ab\uFFFD"},
        {"cut short before ascii", "\xF0\x9F\x98!", "\uFFFD!"},
        {"overlong two-byte", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validUtf8(c.input), c.expected);
        EXPECT_EQ(isValidUtf8(c.input), c.input == c.expected);
        EXPECT_TRUE(isValidUtf8(validUtf8(c.input)));
    }
}
